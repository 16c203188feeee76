/*
 * Checks the program's message dialog on three levels: the rules that plan its buttons, texts and
 * results without a window, a prepared dialog that is not run, and dialogs run in their modal
 * loop. For the last, a scripted action is registered before the blocking call, runs inside its
 * event loop on the opened dialog and must close it. The placement and heading tests use a
 * simulated screen, so positions can be compared with known rectangles.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "OffscreenScreens.h"

#include "uAppDialog.h"
#include "uModalKit.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppDialog : public TUiTest {};

// Runs `show`, then `action` on the dialog once it is open, and returns what
// `show` returned. A dialog that never opens fails the test; one left open is
// closed by a watchdog that ends with this call.
template <class F> auto Drive(std::function<void(TfrmAppDialog*)> action, F show) {
  // The script must be set up before show() is called, because show() blocks in the dialog's own
  // event loop and returns only after the action has closed the dialog.
  TestKit::TModalScript script;
  script.Then([action](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmAppDialog*>(modal);
    // Any other modal window gives null here. It is closed after the failure is noted, or show()
    // would not return.
    if (!dialog) {
      ADD_FAILURE() << "a window other than the program's dialog opened";
      modal->close();
      return;
    }
    action(dialog);
  });
  // The timer fires inside the dialog's event loop, the only place where a dialog left open can
  // still be reached. Being local, it is gone once this call ends and can't close the dialog of a
  // later call.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    // The window is looked up when the timer fires, as no pointer to it exists when the timer is
    // set.
    if (QWidget* open = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "the dialog was still open";
      open->close();
    }
  });
  watchdog.start(5000);
  // The result is kept so that the script can be checked before returning. show() therefore has to
  // return a value, and callers with a void function return 0.
  const auto result = show();
  // A step still pending means that the action never ran, so whatever show() returned says nothing
  // about the dialog.
  EXPECT_EQ(script.Pending(), 0) << "no dialog opened";
  EXPECT_EQ(script.Unexpected(), 0);
  return result;
}

int DriveDialog(const TAppDialogOptions& options, std::function<void(TfrmAppDialog*)> action) {
  // The options are captured by reference, which holds because Drive() finishes with them before
  // it returns.
  return Drive(std::move(action), [&] { return ShowAppDialog(options); });
}

// The keys go to the dialog itself and not to a focused button, so they test its default and
// escape handling.
void PressEnter(TfrmAppDialog* d) { QTest::keyClick(d, Qt::Key_Return); }
void PressEscape(TfrmAppDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }
// Closing the window stands for the close box in its title bar.
void CloseBox(TfrmAppDialog* d) { d->close(); }

TAppDialogOptions WithButtons(TAppDialogButtons buttons, TAppDialogButton defaultButton) {
  TAppDialogOptions options = MakeDialogOptions(dkConfirmation, QStringLiteral("Wysłać kartę?"));
  options.Buttons = buttons;
  options.DefaultButton = defaultButton;
  return options;
}

} // namespace

TEST(AppDialogRules, ShownDefaultAndEscapeButtons) {
  struct TCase {
    TAppDialogButtons Buttons;
    TAppDialogButton Default;
    TAppDialogButtons Shown;
    TAppDialogButton ExpectedDefault;
    TAppDialogButton ExpectedEscape;
  };
  // An empty set shows OK alone. A default that is not shown gives way to the first shown button,
  // so Yes and OK with Cancel as default end with Yes. Escape goes to Cancel if shown, otherwise
  // to No, then OK, and to Yes only when it stands alone.
  const TCase cases[] = {
      {{}, dbYes, {dbOk}, dbOk, dbOk},
      {{dbYes, dbNo}, dbNo, {dbYes, dbNo}, dbNo, dbNo},
      {{dbYes, dbNo}, dbYes, {dbYes, dbNo}, dbYes, dbNo},
      {{dbYes, dbNo, dbCancel}, dbYes, {dbYes, dbNo, dbCancel}, dbYes, dbCancel},
      {{dbYes, dbOk}, dbCancel, {dbYes, dbOk}, dbYes, dbOk},
      {{dbOk, dbCancel}, dbOk, {dbOk, dbCancel}, dbOk, dbCancel},
      {{dbYes}, dbYes, {dbYes}, dbYes, dbYes},
      {{dbNo, dbCancel}, dbYes, {dbNo, dbCancel}, dbNo, dbCancel},
  };
  for (const TCase& c : cases) {
    const TAppDialogPlan plan = PlanAppDialog(WithButtons(c.Buttons, c.Default));
    EXPECT_TRUE(plan.Shown == c.Shown);
    EXPECT_EQ(plan.Default, c.ExpectedDefault);
    EXPECT_EQ(plan.Escape, c.ExpectedEscape);
  }
}

TEST(AppDialogRules, ResultsAreAlwaysThoseOfShownButtons) {
  struct TCase {
    TAppDialogButtons Buttons;
    int Result;
    int Expected;
  };
  // The numbers are modal results: 1 for OK, 2 for Cancel, 6 for Yes and 7 for No. A result that
  // matches no shown button becomes that of the escape button: 2 from a Yes and No dialog turns
  // into 7, and 6 from a dialog with OK alone turns into 1. A caller therefore never gets an
  // answer the user was not offered.
  const TCase cases[] = {
      {{dbYes, dbNo}, 6, 6},
      {{dbYes, dbNo}, 7, 7},
      {{dbYes, dbNo}, 2, 7},
      {{dbYes, dbNo}, 0, 7},
      {{}, 2, 1},
      {{}, 6, 1},
      {{dbYes, dbNo, dbCancel}, 2, 2},
      {{dbYes, dbNo, dbCancel}, 1, 2},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MapDialogResult(WithButtons(c.Buttons, dbYes), c.Result), c.Expected) << c.Result;
}

TEST(AppDialogRules, TitlesCaptionsAndIcons) {
  const std::pair<TAppDialogKind, QString> titles[] = {{dkInformation, QStringLiteral("Informacja")},
                                                       {dkSuccess, QStringLiteral("Gotowe")},
                                                       {dkWarning, QStringLiteral("Uwaga")},
                                                       {dkError, QStringLiteral("Błąd")},
                                                       {dkConfirmation, QStringLiteral("Potwierdzenie")}};
  for (const auto& [kind, title] : titles) {
    // A title of blanks counts as none, so the one belonging to the kind is used.
    EXPECT_EQ(PlanAppDialog(MakeDialogOptions(kind, QStringLiteral("x"), QStringLiteral("  "))).Title, title);
  }
  TAppDialogOptions options = MakeDialogOptions(dkConfirmation, QStringLiteral("x"), QStringLiteral("BDO"));
  EXPECT_TRUE(options.Buttons == (TAppDialogButtons{dbYes, dbNo}));
  EXPECT_EQ(options.DefaultButton, dbYes);
  options.Captions[dbYes] = QStringLiteral("Wyślij");
  // A caption of blanks is ignored in the same way, and the button keeps its usual "Nie".
  options.Captions[dbNo] = QStringLiteral(" ");
  options.Icons[dbYes] = aiMail;
  options.Icons[dbNo] = aiExit;
  // An icon set in Icons counts only if its button is also listed here. Yes therefore gets aiMail,
  // while No keeps aiNo despite the aiExit set above.
  options.CustomIcons = {dbYes};
  const TAppDialogPlan plan = PlanAppDialog(options);
  EXPECT_EQ(plan.Title, QStringLiteral("BDO"));
  EXPECT_EQ(plan.Captions[dbYes], QStringLiteral("Wyślij"));
  EXPECT_EQ(plan.Captions[dbNo], QStringLiteral("Nie"));
  // The plan has a caption for Cancel too, though only Yes and No are shown here.
  EXPECT_EQ(plan.Captions[dbCancel], QStringLiteral("Anuluj"));
  EXPECT_EQ(plan.Icons[dbYes], aiMail);
  EXPECT_EQ(plan.Icons[dbNo], aiNo);
  EXPECT_TRUE(MakeDialogOptions(dkError, QStringLiteral("x")).Buttons == TAppDialogButtons{dbOk});
}

TEST(AppDialogRules, CopiedTextLayout) {
  // The parts are joined with CR LF, while the line feed inside the details is copied as it
  // stands.
  EXPECT_EQ(AppDialogClipboardText(QStringLiteral("Wastrix"), QStringLiteral("Błąd"),
                                   QStringLiteral("Nie udało się wysłać karty."),
                                   QStringLiteral("EBdoError\nHTTP 500")),
            QStringLiteral("Wastrix\r\n\r\nBłąd\r\nNie udało się wysłać karty.\r\n\r\nSzczegóły:\r\n"
                           "EBdoError\nHTTP 500"));
  // Details made only of blanks are left out together with their "Szczegóły:" heading, and no line
  // break trails the message.
  EXPECT_EQ(AppDialogClipboardText(QStringLiteral("Wastrix"), QStringLiteral("Uwaga"),
                                   QStringLiteral("Brak połączenia."), QStringLiteral(" \t ")),
            QStringLiteral("Wastrix\r\n\r\nUwaga\r\nBrak połączenia."));
}

TEST_F(AppDialog, PreparedDialogShowsWhatTheRulesSay) {
  TfrmAppDialog dialog;
  TAppDialogOptions options = WithButtons({dbYes, dbNo, dbCancel}, dbNo);
  options.Kind = dkWarning;
  options.Captions[dbYes] = QStringLiteral("&Zapisz");
  options.Captions[dbCancel] = QStringLiteral("Z");
  // The three captions cover the width limits: 120 wide letters go past the maximum, the single
  // "Z" stays below the minimum and "Zapisz" is measured.
  options.Captions[dbNo] = QString(120, QLatin1Char('W'));
  dialog.Prepare(options);

  EXPECT_TRUE(dialog.IsButtonVisible(dbYes));
  EXPECT_TRUE(dialog.IsButtonVisible(dbNo));
  EXPECT_FALSE(dialog.IsButtonVisible(dbOk));
  EXPECT_TRUE(dialog.IsButtonVisible(dbCancel));
  // The default mark follows the options and not the position: No is the default although Yes
  // comes first.
  EXPECT_TRUE(dialog.ButtonControl(dbNo)->isDefault());
  EXPECT_FALSE(dialog.ButtonControl(dbYes)->isDefault());
  // No title was given, so the heading comes from the kind, which was changed to a warning after
  // the options were made.
  EXPECT_EQ(dialog.TitleLabel()->text(), QStringLiteral("Uwaga"));
  EXPECT_EQ(dialog.TitleLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  EXPECT_EQ(dialog.windowTitle(), ApplicationTitle());

  // Button widths: the caption without its accelerator mark plus 52, within
  // 110 and 320.
  QPushButton* yes = dialog.ButtonControl(dbYes);
  const int zapisz = QFontMetrics(yes->font()).horizontalAdvance(QStringLiteral("Zapisz")) + 52;
  EXPECT_EQ(yes->width(), std::max(110, zapisz));
  EXPECT_EQ(dialog.ButtonControl(dbCancel)->minimumWidth(), 110);
  EXPECT_EQ(dialog.ButtonControl(dbNo)->minimumWidth(), 320);

  // Details of blanks only: no details button, nothing after the message.
  EXPECT_TRUE(dialog.DetailsButton()->isHidden());
  options.Details = QStringLiteral("EBdoError: HTTP 400");
  // The same dialog can be prepared again, and state from the earlier call must not remain: the
  // details button now appears, with the details still folded.
  dialog.Prepare(options);
  EXPECT_FALSE(dialog.DetailsButton()->isHidden());
  EXPECT_TRUE(dialog.DetailsMemo()->isHidden());
  dialog.DetailsButton()->click();
  EXPECT_TRUE(dialog.DetailsVisible());
  EXPECT_FALSE(dialog.DetailsMemo()->isHidden());
  EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("Ukryj szczegóły"));
  // The button is a toggle, and its caption names what the next click will do.
  dialog.DetailsButton()->click();
  EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("Pokaż szczegóły"));
}

TEST_F(AppDialog, LongMessageScrollsWithinHalfTheWorkArea) {
  TfrmAppDialog dialog;
  QStringList lines;
  for (int i = 0; i < 300; ++i)
    lines << QStringLiteral("Wiersz %1 komunikatu o błędzie").arg(i);
  dialog.Prepare(MakeDialogOptions(dkError, lines.join(QLatin1Char('\n'))));
  // The limit comes from the available area, which leaves out space reserved by the system, such
  // as a taskbar.
  const int half = QGuiApplication::primaryScreen()->availableGeometry().height() / 2;
  EXPECT_LE(dialog.MessageArea()->height(), half);
  // The label keeps its full height inside the lower area, which is what makes the message scroll.
  EXPECT_GT(dialog.MessageLabel()->height(), dialog.MessageArea()->height());

  // A word longer than the line is broken, not cut off.
  dialog.Prepare(MakeDialogOptions(dkError, QString(400, QLatin1Char('x'))));
  // At a width of 100000 all 400 letters fit on one line, so this gives the height of a single
  // line to measure the wrapped text against.
  const int oneLine = dialog.MessageLabel()->TextHeight(100000);
  EXPECT_GT(dialog.MessageLabel()->TextHeight(dialog.MessageLabel()->width() - 6), 2 * oneLine);

  dialog.Prepare(MakeDialogOptions(dkInformation, QStringLiteral("Zapisano.")));
  // A short message needs no scrolling: the area shrinks to the label and no empty space is left.
  EXPECT_EQ(dialog.MessageArea()->height(), dialog.MessageLabel()->height());
  EXPECT_LT(dialog.MessageLabel()->height(), 3 * oneLine);
}

TEST_F(AppDialog, DrivenPastExec) {
  const TAppDialogOptions noByDefault = WithButtons({dbYes, dbNo}, dbNo);
  // Enter gives No because it is the default here; Escape and the close box give No because there
  // is no Cancel button.
  EXPECT_EQ(DriveDialog(noByDefault, PressEnter), mrNo);
  EXPECT_EQ(DriveDialog(noByDefault, PressEscape), mrNo);
  EXPECT_EQ(DriveDialog(noByDefault, CloseBox), mrNo);
  EXPECT_EQ(DriveDialog(noByDefault,
                        [](TfrmAppDialog* d) {
                          // The focus starts on the default button. The click below then shows
                          // that an explicit choice wins over the default.
                          EXPECT_EQ(d->focusWidget(), d->ButtonControl(dbNo));
                          d->ButtonControl(dbYes)->click();
                        }),
            mrYes);

  const TAppDialogOptions threeWay = WithButtons({dbYes, dbNo, dbCancel}, dbYes);
  // With Cancel shown, Escape and the close box no longer mean No, while Enter still takes the
  // default Yes.
  EXPECT_EQ(DriveDialog(threeWay, PressEscape), mrCancel);
  EXPECT_EQ(DriveDialog(threeWay, CloseBox), mrCancel);
  EXPECT_EQ(DriveDialog(threeWay, PressEnter), mrYes);

  // No buttons are asked for, so OK is the only one shown, and the requested default of No has no
  // effect.
  EXPECT_EQ(DriveDialog(WithButtons({}, dbNo), PressEscape), mrOk);

  // Ctrl+C copies the whole message.
  TAppDialogOptions error = MakeDialogOptions(dkError, QStringLiteral("Nie udało się."));
  error.Details = QStringLiteral("EBdoError");
  QString copied;
  DriveDialog(error, [&](TfrmAppDialog* d) {
    QTest::keyClick(d, Qt::Key_C, Qt::ControlModifier);
    // The clipboard is read while the dialog is still open, and only then is OK pressed to end the
    // modal loop.
    copied = QGuiApplication::clipboard()->text();
    d->ButtonControl(dbOk)->click();
  });
  EXPECT_EQ(copied, AppDialogClipboardText(ApplicationTitle(), QStringLiteral("Błąd"),
                                           QStringLiteral("Nie udało się."), QStringLiteral("EBdoError")));
}

// Enter on the focused "Pokaż szczegóły" shows the details and leaves the
// dialog open; Enter on it again hides them.
TEST_F(AppDialog, EnterOnTheFocusedDetailsButtonShowsTheDetails) {
  TAppDialogOptions error = MakeDialogOptions(dkError, QStringLiteral("Nie udało się wysłać karty."));
  error.Details = QStringLiteral("EBdoError: HTTP 400");
  // The state is noted in these flags while the dialog is open, since it can't be asked after
  // DriveDialog() has returned. They start as false, so an action that stops early fails the
  // checks at the end.
  bool shown = false;
  bool hidden = false;
  bool open = false;
  const int result = DriveDialog(error, [&](TfrmAppDialog* d) {
    // A failed ASSERT leaves only this lambda and not the test. The dialog then stays open until
    // the watchdog in Drive() closes it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    // Tab moves the focus one control at a time. The limit of five keeps the loop from running
    // forever if the details button can't be reached.
    for (int i = 0; i < 5 && d->focusWidget() != d->DetailsButton(); ++i)
      QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(d->focusWidget(), d->DetailsButton());
    // The key goes to the button and not to the dialog: Enter must press the focused button here
    // and not the default OK, which would close the dialog.
    QTest::keyClick(d->DetailsButton(), Qt::Key_Return);
    shown = d->DetailsVisible() && d->isVisible();
    QTest::keyClick(d->DetailsButton(), Qt::Key_Return);
    hidden = !d->DetailsVisible();
    open = d->isVisible();
    // Escape ends the dialog; OK is its only answer button, hence the mrOk expected below.
    QTest::keyClick(d->DetailsButton(), Qt::Key_Escape);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(open);
  EXPECT_EQ(result, mrOk);
}

TEST_F(AppDialog, ShortcutsAndSounds) {
  std::vector<TAppDialogKind> sounds;
  // The hook records the kinds of sound requested, in order, for all the dialogs opened below.
  const TScopedHook sound(DialogSoundHook, [&](TAppDialogKind kind) { sounds.push_back(kind); });
  EXPECT_FALSE(
      Drive(PressEnter, [] { return ShowConfirmDialog(QStringLiteral("Usunąć?"), QString(), false); }));
  // The third argument chooses the default button: with true Enter confirms, with false, as above,
  // it declines.
  EXPECT_TRUE(Drive(PressEnter, [] {
    return ShowConfirmDialog(QStringLiteral("Wysłać?"), QStringLiteral("BDO"), true,
                             QStringLiteral("Wyślij"));
  }));
  // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single one.
  for (auto show :
       {+[] { ShowInfoDialog(QStringLiteral("i")); }, +[] { ShowSuccessDialog(QStringLiteral("s")); },
        +[] { ShowErrorDialog(QStringLiteral("e"), QString(), QStringLiteral("d")); }})
    Drive(PressEscape, [show] {
      show();
      return 0;
    });
  // Only the information and error dialogs ask for a sound. The two confirmations and the success
  // dialog opened in between leave no entry.
  EXPECT_EQ(sounds, (std::vector<TAppDialogKind>{dkInformation, dkError}));
}

// Where the dialog that `show` opens stands, closed with `button`.
QRect ShownAt(TAppDialogButton button, std::function<void()> show) {
  QRect shown;
  Drive(
      [&](TfrmAppDialog* d) {
        // Read before the click, because the dialog is closed by the time Drive() returns. The
        // frame is taken to match the frames of the windows it is compared with.
        shown = d->frameGeometry();
        d->ButtonControl(button)->click();
      },
      [&] {
        show();
        return 0;
      });
  return shown;
}

TEST_F(AppDialog, AQuestionOpensCentredOverTheWindowThatAsks) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  const auto centred = [](const QRect& shown, const QRect& over) {
    // Centres are whole pixels, so halving odd sizes can shift them slightly; a total distance of
    // two pixels is allowed for that.
    return (shown.center() - over.center()).manhattanLength() <= 2;
  };
  const auto describe = [](const QRect& r) {
    return testing::Message() << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  };
  QWidget main;
  main.setGeometry(2, 2, 1396, 860);
  main.show();
  // The main window fills nearly the whole screen, so its centre lies far from that of the editor
  // below. A dialog centred over the wrong window would clearly miss the tolerance.
  SetAppMainWindow(&main);

  // A modal editor in the lower right asks whether to drop its changes, in
  // words enough for several lines: the dialog is larger once laid out than
  // when it was shown.
  QDialog editor;
  editor.setGeometry(800, 450, 520, 380);
  // The editor is made modal but opened with show(), which returns at once, so the test can go on
  // and open the question above it.
  editor.setWindowModality(Qt::ApplicationModal);
  editor.show();
  const QString question =
      QStringLiteral("Uprawnienia funkcji zostały zmienione i nie zostały zapisane. Zamknięcie okna "
                     "odrzuci wszystkie zmiany wprowadzone od ostatniego zapisu, także te w rolach, "
                     "których nie widać na liście. Czy na pewno zamknąć okno bez zapisywania?");
  QRect asked = ShownAt(
      dbNo, [&] { EXPECT_FALSE(ShowConfirmDialog(question, QStringLiteral("Odrzucić zmiany?"), false)); });
  EXPECT_TRUE(centred(asked, editor.frameGeometry())) << describe(asked);
  // Hidden before the next case, as a modal window would block the list and be taken as the one
  // that asks.
  editor.hide();

  // An active window that is not modal.
  QWidget list;
  list.setGeometry(60, 80, 640, 420);
  list.show();
  list.activateWindow();
  // Activation is asynchronous, so the test waits for it; the dialog is expected over the active
  // window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  asked = ShownAt(dbOk, [] { ShowInfoDialog(QStringLiteral("Zapisano użytkownika.")); });
  EXPECT_TRUE(centred(asked, list.frameGeometry())) << describe(asked);
  list.hide();
  // With the main window hidden too, no window is left to centre over.
  main.hide();

  // No window shown (the program restarts after a restore): in the middle
  // of the work area, at 150 % too.
  SetWindowScale(150, false);
  asked = ShownAt(dbOk, [] {
    ShowInfoDialog(QStringLiteral("Baza danych została odtworzona. Program uruchomi się ponownie."));
  });
  // The same tolerance applies, now against the whole simulated screen.
  EXPECT_TRUE(centred(asked, QRect(0, 0, 1400, 900))) << describe(asked);
}

TEST_F(AppDialog, ALongHeadingIsShownWholeOnTheLinesItNeeds) {
  const QString title =
      QStringLiteral("Uprawnienia - BDO - karty przekazania i ewidencji odpadów, sprawozdania "
                     "roczne, opłaty produktowe i torby - użytkownik Kowalski");
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  for (const int percent : {100, 150}) {
    SCOPED_TRACE(percent);
    // Set before the dialog is constructed, so that it is built and laid out at this scale.
    SetWindowScale(percent, false);
    TfrmAppDialog dialog;
    dialog.Prepare(MakeDialogOptions(dkConfirmation, QStringLiteral("Zamknąć okno?"), title));
    dialog.show();
    // The heading's height can be judged only after layout, so the dialog must really be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    auto* heading = dialog.findChild<QLabel*>(QStringLiteral("lblTitle"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), title);
    // Every line the heading's text takes at the heading's width fits in it,
    // and the heading lies inside the dialog.
    const QRect needed =
        heading->fontMetrics().boundingRect(QRect(0, 0, heading->width(), 100000), Qt::TextWordWrap, title);
    EXPECT_LE(needed.width(), heading->width());
    EXPECT_LE(needed.height(), heading->height());
    // The heading's rectangle is mapped into dialog coordinates, as its own geometry is relative
    // to its parent.
    EXPECT_TRUE(dialog.rect().contains(QRect(heading->mapTo(&dialog, QPoint(0, 0)), heading->size())));
    EXPECT_LE(dialog.frameGeometry().width(), dialog.screen()->availableGeometry().width());
  }
  // The loop ends at 150, and the scale is shared by the whole program, so it is set back to 100.
  SetWindowScale(100, false);
}

} // namespace WASTRIX_TEST_UNIT
