/*
 * Checks the code-built window and the controls its builders create: layout settings, number and
 * date entry, footer, status, focus, closing and fitting to the screen. Tests build a form or a
 * single edit directly, drive it through its public methods or simulated keys, and read the state
 * back from the widgets and their layout items. Many forms are never shown, so those tests ask
 * isHidden(), which reflects the widget's own flag, and not isVisible(), which would be false
 * throughout. Scale, theme and the status hook are shared by the whole program, so a test sets
 * them before the step that depends on them.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "OffscreenScreens.h"
#include "uAppCodeForm.h"
#include "uAppFormFit.h"
#include "uAppGridSearch.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QTest>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppCodeForm : public TUiTest {
protected:
  // The member lives as long as the test, so an empty status hook is in place while the body runs,
  // unless the body installs another. With a hook set, a status no longer keeps a compact footer
  // visible, as CompactFooterMatrix shows.
  const TScopedHook FStatus{CodeFormStatusHook, {}};
};

} // namespace

TEST_F(AppCodeForm, WindowStructure) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty KPO"), QStringLiteral("Lista kart"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Karty KPO"));
  EXPECT_EQ(form.size(), QSize(640, 480));
  EXPECT_EQ(form.TitleText()->text(), QStringLiteral("Karty KPO"));
  EXPECT_EQ(form.SubtitleText()->text(), QStringLiteral("Lista kart"));
  EXPECT_EQ(form.Logo()->size(), QSize(52, 52));
  EXPECT_EQ(form.Logo()->objectName(), QStringLiteral("imgLogo"));
  EXPECT_TRUE(form.TitleText()->font().bold());
  EXPECT_EQ(form.TitleText()->font().pointSize(), 18);
  EXPECT_EQ(form.Layout()->objectName(), QStringLiteral("lcMain"));
  ASSERT_NE(form.Body()->ScrollBox(), nullptr);
  // The body is a direct child of the root and client-aligned, so it takes the height that the
  // bottom-aligned footer leaves.
  EXPECT_EQ(form.Body()->ParentGroup(), form.Layout()->Root());
  EXPECT_EQ(form.Body()->AlignVert(), avClient);
  EXPECT_EQ(form.Footer()->AlignVert(), avBottom);
  EXPECT_TRUE(form.Header()->Hidden());
  EXPECT_TRUE(form.StatusText().isEmpty());

  // An empty subtitle shows the application title.
  TAppCodeForm plain(nullptr, QStringLiteral("Okno"), QString());
  EXPECT_EQ(plain.SubtitleText()->text(), ApplicationTitle());
}

TEST_F(AppCodeForm, BuilderSettingsTable) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppLayoutGroup* group = form.AddGroup(form.Body(), QStringLiteral("Dane"), ldVertical);
  struct TCase {
    const char* Name;
    QWidget* Control;
    int Width; // 0: not fixed
    TAppLayoutAlignHorz Align;
    QString Caption;
  };
  // Initialising the array runs the builders from top to bottom, so the group receives its
  // controls in row order. The order also matters further down, where single rows are picked by
  // index.
  const TCase cases[] = {
      {"text fills", form.AddText(group, QStringLiteral("Nazwa:"), 100, 0), 0, ahClient,
       QStringLiteral("Nazwa:")},
      {"text fixed", form.AddText(group, QStringLiteral("Kod:"), 10, 70), 70, ahLeft, QStringLiteral("Kod:")},
      {"date", form.AddDate(group, QStringLiteral("Data:")), 120, ahLeft, QStringLiteral("Data:")},
      {"number", form.AddNumber(group, QStringLiteral("Masa:"), 4, 110), 110, ahLeft,
       QStringLiteral("Masa:")},
      {"number no caption", form.AddNumber(group, QString(), 0, 90), 90, ahLeft, QString()},
      {"combo fills", form.AddCombo(group, QStringLiteral("Rok:"), {QStringLiteral("2024")}, 0), 0, ahClient,
       QStringLiteral("Rok:")},
      {"combo fixed", form.AddCombo(group, QStringLiteral("Typ:"), {QStringLiteral("A")}, 150), 150, ahLeft,
       QStringLiteral("Typ:")},
      {"search combo", form.AddSearchCombo(group, QStringLiteral("Gmina:"), {QStringLiteral("Łódź")}, 200),
       200, ahLeft, QStringLiteral("Gmina:")},
      {"check", form.AddCheck(group, QStringLiteral("Aktywny")), 0, ahLeft, QString()},
      {"label", form.AddLabel(group, QStringLiteral("Opis"), true), 0, ahClient, QString()},
      {"memo", form.AddMemo(group, QStringLiteral("Uwagi:"), 60), 0, ahClient, QStringLiteral("Uwagi:")},
      {"button", form.AddButton(group, QStringLiteral("Pobierz"), aiDownload, {}, 90), 90, ahLeft, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAppLayoutItem* item = FindLayoutItem(c.Control);
    // An assertion and not an expectation, because the item is dereferenced right after it.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ParentGroup(), group);
    EXPECT_EQ(item->AlignHorz(), c.Align);
    EXPECT_EQ(item->AlignVert(), avTop);
    // Check boxes, labels and buttons carry their text themselves, so their rows expect an empty
    // item caption and no caption shown.
    EXPECT_EQ(item->Caption(), c.Caption);
    EXPECT_EQ(item->ShowsCaption(), !c.Caption.isEmpty());
    if (c.Width > 0) {
      // A fixed width means equal minimum and maximum widths. QWIDGETSIZE_MAX below is Qt's
      // default maximum, so it shows that no width was imposed.
      EXPECT_EQ(c.Control->minimumWidth(), c.Width);
      EXPECT_EQ(c.Control->maximumWidth(), c.Width);
    } else {
      EXPECT_EQ(c.Control->maximumWidth(), QWIDGETSIZE_MAX);
    }
  }
  // The indexes are row positions in cases: 1 is the fixed text, 2 the date, 5 the filling combo,
  // 7 the search combo, 8 the check, 9 the label, 10 the memo and 11 the button. static_cast
  // checks nothing at run time, so a row inserted in the middle means renumbering these casts, or
  // a widget is used as the wrong type.
  auto* text = static_cast<QLineEdit*>(cases[1].Control);
  EXPECT_EQ(text->maxLength(), 10);
  auto* memo = static_cast<QPlainTextEdit*>(cases[10].Control);
  EXPECT_EQ(memo->height(), 60);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  auto* combo = static_cast<QComboBox*>(cases[5].Control);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->maxVisibleItems(), 20);
  // The list holds one entry, yet none is chosen. QComboBox selects the first entry added to an
  // empty list by itself, so the builder has to undo that for the user to start without a choice.
  EXPECT_EQ(combo->currentIndex(), -1);
  // Search behaviour is attached to the combo and looked up through it, so callers go on working
  // with a plain QComboBox pointer.
  EXPECT_NE(TAppSearchCombo::Find(static_cast<QComboBox*>(cases[7].Control)), nullptr);
  auto* check = static_cast<QCheckBox*>(cases[8].Control);
  EXPECT_EQ(check->text(), QStringLiteral("Aktywny"));
  EXPECT_FALSE(check->isChecked());
  auto* label = static_cast<TAppLabel*>(cases[9].Control);
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), InfoTextColor());
  auto* date = static_cast<TAppDateEdit*>(cases[2].Control);
  EXPECT_FALSE(date->ShowTime());
  EXPECT_TRUE(date->IsEmpty());
  auto* button = static_cast<QPushButton*>(cases[11].Control);
  EXPECT_EQ(button->height(), 32);
  EXPECT_EQ(button->iconSize(), QSize(16, 16));

  // Groups: a caption is shown only when given; a tabbed group without
  // caption has no border, one with a caption keeps it.
  TAppLayoutGroup* unnamed = form.AddGroup(form.Body(), QString(), ldHorizontal);
  EXPECT_FALSE(unnamed->DrawsCaption());
  EXPECT_TRUE(unnamed->DrawsFrame());
  EXPECT_TRUE(group->DrawsCaption());
  EXPECT_FALSE(form.AddGroup(form.Body(), QString(), ldTabbed)->DrawsFrame());
  EXPECT_TRUE(form.AddGroup(form.Body(), QStringLiteral("Zakładki"), ldTabbed)->DrawsFrame());
  // A panel is for arranging controls only: unlike the unnamed group above, which keeps its frame,
  // it draws neither frame nor caption.
  TAppLayoutGroup* panel = form.AddPanel(form.Body(), ldVertical);
  EXPECT_FALSE(panel->DrawsFrame());
  EXPECT_FALSE(panel->DrawsCaption());
}

TEST_F(AppCodeForm, SummaryLabel) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppLabel* label = form.AddSummaryLabel(form.Body());
  EXPECT_FALSE(label->wordWrap());
  EXPECT_TRUE(label->EndEllipsis());
  EXPECT_TRUE(label->TextHint());
  EXPECT_EQ(label->minimumWidth(), 120);
  EXPECT_EQ(label->height(), 21);
  EXPECT_EQ(FindLayoutItem(label)->AlignVert(), avCenter);
  EXPECT_EQ(FindLayoutItem(label)->AlignHorz(), ahClient);
  // The form is not shown, so the width is set by hand to one the text below can't fit in.
  // ShownText() is the shortened text, while text() would still return the whole.
  label->resize(120, 21);
  label->setText(QStringLiteral("Razem: 1 234 567 890,0000 Mg w 1200 kartach"));
  EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026)));
}

TEST_F(AppCodeForm, NumberDisplayFormats) {
  // The format has a section for positive and one for negative numbers, separated by a semicolon.
  // The comma asks for digit grouping and the zeros after the point give the decimals; with 0
  // decimals the point stays in the format but no separator is displayed, as 1234567 below shows.
  EXPECT_EQ(NumberDisplayFormat(4), QStringLiteral(",0.0000;-,0.0000"));
  EXPECT_EQ(NumberDisplayFormat(0), QStringLiteral(",0.;-,0."));
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppNumberEdit* mass = form.AddNumber(form.Body(), QStringLiteral("Masa:"), 4, 110);
  TAppNumberEdit* count = form.AddNumber(form.Body(), QStringLiteral("Sztuki:"), 0, 80);
  EXPECT_EQ(mass->DisplayFormat(), NumberDisplayFormat(4));
  EXPECT_TRUE(mass->alignment() & Qt::AlignRight);
  // Groups are separated by a no-break space, so an ordinary space in the expected texts would not
  // match.
  const QString nbsp(QChar(0x00A0));
  struct TCase {
    TAppNumberEdit* Edit;
    double Value;
    QString Shown;
  };
  const TCase cases[] = {
      {mass, 1234567.891,
       QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,8910")},
      {mass, -1234.5, QStringLiteral("-1") + nbsp + QStringLiteral("234,5000")},
      {mass, 0, QStringLiteral("0,0000")},
      {count, 1234567, QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567")},
      {count, -42, QStringLiteral("-42")},
  };
  for (const TCase& c : cases) {
    c.Edit->SetValue(c.Value);
    EXPECT_EQ(c.Edit->text(), c.Shown) << c.Value;
    // Formatting touches the text only: 1234567.891 is padded to four decimals on screen, and the
    // stored value still compares exactly equal.
    EXPECT_EQ(c.Edit->Value(), c.Value);
  }
}

TEST_F(AppCodeForm, NumberEditRefusesWithoutClamping) {
  TAppNumberEdit edit;
  edit.SetDecimals(2);
  edit.SetDisplayFormat(NumberDisplayFormat(2));
  edit.SetValue(5);
  // The default range is very wide.
  edit.setText(QStringLiteral("123456789012,345"));
  // setText() only stands for typing; Commit() is what parses the text and takes over the value.
  EXPECT_TRUE(edit.Commit());
  // The edit has two decimals, so the typed ,345 ends as .34 and is not rounded up to .35.
  EXPECT_DOUBLE_EQ(edit.Value(), 123456789012.34);
  edit.SetRange(0, 100);
  // The value left from above lies outside the new range, so a known valid one is set first. The
  // refusals below must leave exactly this 5.
  edit.SetValue(5);
  edit.setText(QStringLiteral("250"));
  // 250 is above the limit of 100. The commit fails and the value stays 5; it is not pulled down
  // to 100.
  EXPECT_FALSE(edit.Commit());
  EXPECT_EQ(edit.Value(), 5);
  EXPECT_FALSE(edit.LastError().isEmpty());
  edit.setText(QStringLiteral("abc"));
  EXPECT_FALSE(edit.Commit());
  EXPECT_EQ(edit.Value(), 5);
  EXPECT_EQ(edit.LastError(), QStringLiteral("Niepoprawna liczba"));
  edit.setText(QString());
  // Empty text is valid input and not an error: the commit succeeds and leaves the edit without a
  // value, which HasValue() tells apart from zero.
  EXPECT_TRUE(edit.Commit());
  EXPECT_FALSE(edit.HasValue());
}

TEST_F(AppCodeForm, ButtonWidthFollowsTheCaption) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppLayoutGroup* row = form.AddPanel(form.Body(), ldHorizontal);
  QPushButton* button = form.AddButton(row, QStringLiteral("&Odśwież listę"), aiRefresh, {}, 0);
  const QFontMetrics metrics(form.font());
  // A width of 0 asks for a width taken from the caption: the text's advance plus 56. The & marks
  // the accelerator and is not drawn, so it is left out of the measured text.
  EXPECT_EQ(button->width(), metrics.horizontalAdvance(QStringLiteral("Odśwież listę")) + 56);
  EXPECT_EQ(button->height(), 32);
  // The vertical alignment depends on the parent: centred within a horizontal row, at the top when
  // placed in the body directly.
  EXPECT_EQ(FindLayoutItem(button)->AlignVert(), avCenter);
  QPushButton* top = form.AddButton(form.Body(), QStringLiteral("Dalej"), aiNext, {}, 0);
  EXPECT_EQ(FindLayoutItem(top)->AlignVert(), avTop);

  QPushButton* footer = form.AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  EXPECT_EQ(footer->width(), 120);
  EXPECT_EQ(FindLayoutItem(footer)->AlignHorz(), ahRight);
  EXPECT_EQ(FindLayoutItem(footer)->ParentGroup(), form.Footer());
  // The button carries its modal result and whether it has a handler as dynamic properties. An
  // empty handler counts as none, so the second property is false.
  EXPECT_EQ(footer->property(CodeFormModalResultProperty).toInt(), mrClose);
  EXPECT_FALSE(footer->property(CodeFormHasClickProperty).toBool());
}

TEST_F(AppCodeForm, FooterButtonsCloseWithTheirResult) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  int clicks = 0;
  QPushButton* save = form.AddFooterButton(
      QStringLiteral("Zapisz"), aiSave, [&] { ++clicks; }, mrNone);
  QPushButton* close = form.AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  form.show();
  // mrNone means the click runs the handler and leaves the window open.
  save->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form.isVisible());
  // Without a handler the click just closes the window, and the button's modal result becomes the
  // result of the form.
  close->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), mrClose);
}

TEST_F(AppCodeForm, CompactFooterMatrix) {
  struct TCase {
    bool Button;
    bool Status;
    bool Hook;
    bool Visible;
  };
  // A compact footer shows when it has a button, or a status that no hook takes over. The second
  // row has a status and no hook, so the footer stays; in the third the hook receives the status
  // and the footer goes; in the last the button alone keeps it.
  const TCase cases[] = {
      {false, false, false, false}, {false, true, false, true}, {false, true, true, false},
      {false, false, true, false},  {true, false, false, true}, {true, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Button << c.Status << c.Hook);
    int hookCalls = 0;
    // A default-constructed hook is empty, so installing it below equals having no hook at all.
    decltype(CodeFormStatusHook) hook;
    if (c.Hook)
      hook = [&](TAppCodeForm*) { ++hookCalls; };
    const TScopedHook status(CodeFormStatusHook, hook);
    TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
    if (c.Button)
      form.AddFooterButton(
          QStringLiteral("Zapisz"), aiSave, [] {}, mrNone);
    form.CompactFooter(true);
    form.SetStatus(c.Status ? QStringLiteral("Zapisano.") : QString(), false);
    EXPECT_EQ(form.Footer()->Visible(), c.Visible);
    EXPECT_EQ(form.Footer()->isHidden(), !c.Visible);
    // Counting starts before the form is built, so this also shows that neither the constructor
    // nor CompactFooter() calls the hook. SetStatus() calls it once, even when the text is empty.
    EXPECT_EQ(hookCalls, c.Hook ? 1 : 0);
    // Leaving compact mode brings the footer back even when it holds neither a button nor a
    // status.
    form.CompactFooter(false);
    EXPECT_TRUE(form.Footer()->Visible());
  }
}

TEST_F(AppCodeForm, StatusColoursFollowTheAppearance) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppLabel* info = form.AddLabel(form.Body(), QStringLiteral("Wskazówka"), true);
  form.SetStatus(QStringLiteral("Nie można połączyć z BDO."), true);
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.StatusLabel()->toolTip(), QStringLiteral("Nie można połączyć z BDO."));
  // Kept by value before the theme changes, to compare with the dark colour afterwards.
  const QColor lightError = ErrorTextColor();
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), lightError);
  SetThemeMode(tmDark, false);
  // If both themes had the same error colour, the next check would pass even with a palette that
  // was never refreshed.
  ASSERT_NE(ErrorTextColor(), lightError);
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), ErrorTextColor());
  EXPECT_EQ(form.StatusText(), QStringLiteral("Nie można połączyć z BDO."));
  // Labels made by AddLabel() follow the theme as well, not only the status line.
  EXPECT_EQ(info->palette().color(QPalette::WindowText), InfoTextColor());
  // A later status that is not an error must drop the error colour and take the information colour
  // of the current theme.
  form.SetStatus(QStringLiteral("Gotowe."), false);
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), InfoTextColor());
}

TEST_F(AppCodeForm, VisibilityAndEnabledActOnCaptions) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  QLineEdit* edit = form.AddText(form.Body(), QStringLiteral("Nazwa:"), 50, 0);
  QLabel* caption = FindLayoutItem(edit)->CaptionLabel();
  ASSERT_NE(caption, nullptr);
  // The control is hidden through its layout item, which is why its caption goes with it; hiding
  // the edit alone would leave the caption standing.
  form.SetControlVisible(edit, false);
  EXPECT_TRUE(edit->isHidden());
  EXPECT_TRUE(caption->isHidden());
  form.SetControlVisible(edit, true);
  EXPECT_FALSE(caption->isHidden());
  form.SetControlEnabled(edit, false);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(caption->isEnabled());
  // A control without an item is shown and hidden itself.
  QWidget loose;
  form.SetControlVisible(&loose, false);
  EXPECT_TRUE(loose.isHidden());
}

TEST_F(AppCodeForm, SetTitleCleansTheSubtitle) {
  // The company text must be known before SetTitle() runs, because it is what gets cut out of the
  // subtitle.
  SetHeaderCompanyText(QStringLiteral("ABC (NIP 1234567890)"));
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QStringLiteral("Stary"));
  form.SetTitle(QStringLiteral("Karty"), QStringLiteral("Firma: ABC (NIP 1234567890) - lista"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Karty"));
  EXPECT_EQ(form.TitleText()->text(), QStringLiteral("Karty"));
  // The "Firma:" prefix, the company text and the dash after it are removed, and the remaining
  // "lista" gets a capital first letter.
  EXPECT_EQ(form.SubtitleText()->text(), QStringLiteral("Lista"));
  EXPECT_FALSE(form.SubtitleText()->isHidden());
  form.SetTitle(QStringLiteral("Karty"), QStringLiteral("Firma: ABC (NIP 1234567890)"));
  // Here nothing remains after the company text is removed, so the subtitle is hidden and no empty
  // line is left.
  EXPECT_TRUE(form.SubtitleText()->isHidden());
  form.SetTitle(QStringLiteral("Nowe"), QString());
  // An empty subtitle passed to SetTitle() hides the line, whereas one passed to the constructor
  // shows the application title.
  EXPECT_TRUE(form.SubtitleText()->isHidden());
  EXPECT_EQ(form.TitleText()->text(), QStringLiteral("Nowe"));
}

TEST_F(AppCodeForm, ShowCompactsAndFocuses) {
  class TFocusForm : public TAppCodeForm {
  public:
    TFocusForm() : TAppCodeForm(nullptr, QStringLiteral("Okno"), QString()) {
      Edit = AddText(Body(), QStringLiteral("Szukaj:"), 50, 0);
    }
    QWidget* InitialFocusControl() override { return Edit; }
    QLineEdit* Edit;
  };
  TFocusForm form;
  form.show();
  // A widget has keyboard focus only while its window is the active one, so the form is activated
  // before the focus is checked.
  QApplication::setActiveWindow(&form);
  EXPECT_TRUE(form.Logo()->isHidden());
  // The focus may arrive only once events are processed, so the test waits for it, at most one
  // second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Edit->hasFocus(); }, 1000));
  EXPECT_FALSE(TAppCodeForm::FocusControl(nullptr));
  form.SetControlVisible(form.Edit, false);
  // FocusControl() reports failure for a hidden control, just as it does for null, so a caller can
  // tell that the focus did not move.
  EXPECT_FALSE(TAppCodeForm::FocusControl(form.Edit));
}

TEST_F(AppCodeForm, EscapeDoesNotCloseAWindowInATab) {
  QWidget host;
  auto* form = new TAppCodeForm(&host, QStringLiteral("Okno"), QString());
  // Qt::Widget turns the dialog from a window of its own into an ordinary child of host, as in a
  // tab. This is what makes Escape and reject() leave it open. The host owns the form and deletes
  // it.
  form->setWindowFlags(Qt::Widget);
  host.show();
  form->show();
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  form->reject();
  EXPECT_TRUE(form->isVisible());

  // The same key on a form that is a window of its own still closes it.
  TAppCodeForm window(nullptr, QStringLiteral("Okno"), QString());
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(AppCodeForm, FitKeepsTheDesignSizeForSmallContent) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  form.AddText(form.Body(), QStringLiteral("Nazwa:"), 50, 0);
  form.show();
  EXPECT_EQ(form.size(), QSize(640, 480));
  // Showing the form has already fitted it, so a second fit has nothing to change and returns
  // false.
  EXPECT_FALSE(form.FitToContent());
}

TEST_F(AppCodeForm, FitGrowsToContentUpToTheWorkArea) {
  // Declared before the form, so the simulated screen outlives the window placed on it.
  TOffscreenScreens screens({QRect(0, 0, 800, 600)});
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  // Six buttons of 140 need 840 pixels, more than the 800 of the screen, and the thirty fields
  // added below need more than its 600 in height.
  TAppLayoutGroup* row = form.AddPanel(form.Body(), ldHorizontal);
  for (int i = 0; i < 6; ++i)
    form.AddButton(row, QStringLiteral("Przycisk %1").arg(i), aiOk, {}, 140);
  for (int i = 0; i < 30; ++i)
    form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i), 50, 0);
  // From here even the design size would pass the right edge, as 400 + 640 = 1040, so fitting has
  // to move the window as well as resize it.
  form.move(400, 300);
  form.show();
  const QRect work = TAppFormFit::WorkArea(&form);
  ASSERT_EQ(work, QRect(0, 0, 800, 600));
  // The frame is measured and not the client area, since the title bar and borders must fit on the
  // screen too.
  EXPECT_EQ(form.frameGeometry().width(), 800);
  EXPECT_EQ(form.frameGeometry().height(), 600);
  EXPECT_TRUE(work.contains(form.frameGeometry()));
}

TEST_F(AppCodeForm, DateEditRoundTrip) {
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  TAppDateEdit* date = form.AddDate(form.Body(), QStringLiteral("Data:"));
  int changes = 0;
  QObject::connect(date, &TAppDateEdit::ValueChanged, [&] { ++changes; });
  EXPECT_TRUE(date->IsEmpty());
  EXPECT_FALSE(date->Date().isValid());
  EXPECT_TRUE(date->text().isEmpty());

  date->setText(QStringLiteral("05.03.2024"));
  EXPECT_TRUE(date->Commit());
  EXPECT_EQ(date->Date(), QDate(2024, 3, 5));
  EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));
  // Typing and committing a new date gives one change signal; setText() adds none of its own.
  EXPECT_EQ(changes, 1);

  // Not a date: refused, the value stays and so does the typed text.
  date->setText(QStringLiteral("31.02.2024"));
  EXPECT_FALSE(date->Commit());
  EXPECT_EQ(date->LastError(), QStringLiteral("Niepoprawna data"));
  EXPECT_EQ(date->Date(), QDate(2024, 3, 5));
  EXPECT_EQ(date->text(), QStringLiteral("31.02.2024"));

  // A time is not kept without time.
  date->SetDateTime(QDateTime(QDate(2024, 6, 1), QTime(13, 45)));
  // The edit shows dates only here, so 13:45 is dropped and midnight is stored, even though the
  // value is set from code and not typed.
  EXPECT_EQ(date->DateTime(), QDateTime(QDate(2024, 6, 1), QTime(0, 0)));

  date->setText(QString());
  EXPECT_TRUE(date->Commit());
  EXPECT_TRUE(date->IsEmpty());
  EXPECT_FALSE(date->Date().isValid());

  // With time the time is shown and kept.
  date->SetShowTime(true);
  date->setText(QStringLiteral("01.06.2024 13:45"));
  EXPECT_TRUE(date->Commit());
  EXPECT_EQ(date->DateTime(), QDateTime(QDate(2024, 6, 1), QTime(13, 45)));
  EXPECT_EQ(date->text(), QStringLiteral("01.06.2024 13:45"));
}

TEST_F(AppCodeForm, DatePopupButtons) {
  TAppDateEdit date;
  date.SetDate(QDate(2024, 3, 5));
  date.ShowPopup();
  TAppDatePopup* popup = date.Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->TodayButton()->text(), QStringLiteral("Dziś"));
  EXPECT_EQ(popup->ClearButton()->text(), QStringLiteral("Wyczyść"));
  EXPECT_EQ(popup->NowButton()->text(), QStringLiteral("Teraz"));
  EXPECT_EQ(popup->CancelButton()->text(), QStringLiteral("Anuluj"));
  EXPECT_TRUE(popup->NowButton()->isHidden());
  EXPECT_EQ(popup->Calendar()->selectedDate(), QDate(2024, 3, 5));
  // The popup's buttons act on the edit that opened it: this one empties it.
  popup->ClearButton()->click();
  EXPECT_TRUE(date.IsEmpty());
  // The popup is opened again and fetched anew, so the test does not depend on the first pointer
  // after a button has been pressed.
  date.ShowPopup();
  date.Popup()->TodayButton()->click();
  EXPECT_EQ(date.Date(), QDate::currentDate());
}

} // namespace WASTRIX_TEST_UNIT
