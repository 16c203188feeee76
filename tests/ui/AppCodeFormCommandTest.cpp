/*
 * Tests how a code-built form treats typed input when a command button is clicked, cancelled or
 * left by Esc. Most tests type into real edits with key events, click Save and compare the form's
 * count of saves, its saved values and its status line. Refused text must stop the command, keep
 * the last accepted value and put the focus back on the field. Further tests cover the layout of
 * long status texts, the accepted spellings of numbers and the hour skipped in spring.
 */
#include "UiTestKit.h"

#include "CommandFormKit.h"
#include "uAppFormat.h"
#include "uModalKit.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <random>

namespace WASTRIX_TEST_UNIT {

namespace {

// Holds one shown and active window per test. Focus checks depend on the window being active, so
// SetUp waits for that, and tests that loop over cases replace the window and wait again.
class AppCodeFormCommand : public TUiTest {
protected:
  void SetUp() override {
    TUiTest::SetUp();
    Form = std::make_unique<TCommandForm>();
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  void TearDown() override {
    // The window goes before the base class takes down what it set up.
    Form.reset();
    TUiTest::TearDown();
  }
  // Selects the old text first, so the typed keys replace it: "3,25" typed over a shown 1.5 leaves
  // just "3,25". Key events are used rather than setText so that the edit sees user input. An
  // empty AText would type nothing and leave the old text in place.
  void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
  }
  std::unique_ptr<TCommandForm> Form;
};

} // namespace

TEST_F(AppCodeFormCommand, RefusedTextStopsTheCommandWithTheFieldsMessage) {
  struct TCase {
    const char* Name;
    bool Mass; // else the date
    QString Typed;
    bool LeaveFirst; // the field is left before the click
    QString Message;
  };
  const TCase cases[] = {
      {"mass with unit, clicked from the field", true, QStringLiteral("3,25 Mg"), false,
       QStringLiteral("Masa [Mg]: Niepoprawna liczba")},
      {"mass with grouping, left first", true, QStringLiteral("1.250,5"), true,
       QStringLiteral("Masa [Mg]: Niepoprawna liczba")},
      {"date, clicked from the field", false, QStringLiteral("31.02.2024"), false,
       QStringLiteral("Data: Niepoprawna data")},
      {"date, left first", false, QStringLiteral("5 marca"), true, QStringLiteral("Data: Niepoprawna data")},
      {"mass with an exponent", true, QStringLiteral("1e3"), false,
       QStringLiteral("Masa [Mg]: Niepoprawna liczba")},
      {"mass with a point", true, QStringLiteral("3.25"), true,
       QStringLiteral("Masa [Mg]: Niepoprawna liczba")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new window per case starts with no saves and the original values, so the exact counts
    // below hold. The new one is built before the assignment destroys the old one.
    Form = std::make_unique<TCommandForm>();
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // The two fields have different classes, so one branch is cast to give the conditional a
    // common pointer type.
    QLineEdit* edit = c.Mass ? static_cast<QLineEdit*>(Form->Mass) : Form->Date;
    TypeInto(edit, c.Typed);
    if (c.LeaveFirst) {
      // Leaving the field must neither reformat nor drop text that cannot be read.
      Form->Name->setFocus();
      EXPECT_EQ(edit->text(), c.Typed);
    }
    QTest::mouseClick(Form->Save, Qt::LeftButton);
    EXPECT_EQ(Form->Saves, 0);
    EXPECT_EQ(Form->StatusText(), c.Message);
    EXPECT_TRUE(Form->StatusIsError());
    // Holds for the cases that left the field first too: the refusal has to bring the focus back
    // from Name.
    EXPECT_EQ(Form->focusWidget(), edit);
    // What was typed stays, selected, to be mended rather than typed again.
    EXPECT_EQ(edit->text(), c.Typed);
    EXPECT_EQ(edit->selectedText(), c.Typed);
    // The refused text never became a value, so both fields still hold what the form started with.
    EXPECT_DOUBLE_EQ(Form->Mass->Value(), 1.5);
    EXPECT_EQ(Form->Date->Date(), QDate(2024, 3, 5));

    // The mended field takes the error away and the command runs.
    TypeInto(edit, c.Mass ? QStringLiteral("3,25") : QStringLiteral("06.03.2024"));
    QTest::mouseClick(Form->Save, Qt::LeftButton);
    // One save, not two: the refused click did not count. Only the mended field differs, so a mass
    // case saves 3.25 with 5 March and a date case saves 1.5 with 6 March.
    EXPECT_EQ(Form->Saves, 1);
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_DOUBLE_EQ(Form->SavedMass, c.Mass ? 3.25 : 1.5);
    EXPECT_EQ(Form->SavedDate, c.Mass ? QDate(2024, 3, 5) : QDate(2024, 3, 6));
  }
}

TEST_F(AppCodeFormCommand, AValueLeftAloneIsNotTakenAgain) {
  // A shown value in the display format is the value, never input: the
  // command runs with it unchanged.
  Form->Mass->SetValue(1234.56789);
  // With four places shown, reading the text back would give 1234.5679. The saved value must keep
  // the fifth place, which proves that the untouched text was not parsed.
  QTest::mouseClick(Form->Save, Qt::LeftButton);
  EXPECT_EQ(Form->Saves, 1);
  EXPECT_DOUBLE_EQ(Form->SavedMass, 1234.56789);
}

TEST_F(AppCodeFormCommand, CancelTakesNothing) {
  // Save would refuse this text. Cancel has to close the window all the same, so it must not
  // depend on the fields being readable.
  TypeInto(Form->Mass, QStringLiteral("abc"));
  QTest::mouseClick(Form->Cancel, Qt::LeftButton);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), mrCancel);
}

TEST_F(AppCodeFormCommand, MendedFieldClearsItsError) {
  // A check's error about a field goes when the user changes that field, and
  // stays while another field changes.
  Form->SetFieldError(Form->Name, QStringLiteral("Podaj nazwę."));
  TypeInto(Form->Mass, QStringLiteral("2"));
  // Moving the focus makes the mass edit finish its input, a second moment at which the error
  // about Name must survive.
  Form->Name->setFocus();
  EXPECT_EQ(Form->StatusText(), QStringLiteral("Podaj nazwę."));
  TypeInto(Form->Name, QStringLiteral("Odbiorca"));
  EXPECT_TRUE(Form->StatusText().isEmpty());
  EXPECT_FALSE(Form->StatusIsError());
}

TEST_F(AppCodeFormCommand, EscAsksBeforeDiscardingChanges) {
  struct TCase {
    const char* Name;
    std::function<void(TCommandForm&)> Change; // none: nothing changed
    std::optional<TAppDialogButton> Answer;    // none: no question
    // Tells the two answers apart: dbNo keeps the window open, dbYes drops the change and closes
    // it.
    bool Closed;
  };
  const TCase cases[] = {
      {"nothing changed", {}, std::nullopt, true},
      // As a list's inner parts or a popup made on first use.
      {"a widget holding no value made after opening",
       [](TCommandForm& f) {
         auto* part = new QWidget(f.Body());
         part->setObjectName(QStringLiteral("partMadeLater"));
         part->show();
       },
       std::nullopt, true},
      // As a tab page is raised when it is shown.
      {"a field raised among its siblings", [](TCommandForm& f) { f.Mass->raise(); }, std::nullopt, true},
      {"a typed name kept", [](TCommandForm& f) { QTest::keyClicks(f.Name, QStringLiteral("x")); }, dbNo,
       false},
      {"a typed mass dropped", [](TCommandForm& f) { QTest::keyClicks(f.Mass, QStringLiteral("7")); }, dbYes,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form = std::make_unique<TCommandForm>();
    Form->SetAskBeforeDiscard(true);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QCoreApplication::processEvents();
    // Taken after the queued events have run, so that nothing done while showing the window is
    // later mistaken for the case's change.
    ASSERT_FALSE(Form->HasUnsavedChanges());
    if (c.Change) {
      Form->Name->setFocus();
      c.Change(*Form);
    }
    TestKit::TModalScript script;
    if (c.Answer)
      script.Answer(*c.Answer);
    // Esc goes to the widget that has the focus, as from a real keyboard, or to the window itself
    // if none has it.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : Form.get(), Qt::Key_Escape);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(script.Pending(), 0);
    if (c.Answer) {
      ASSERT_EQ(script.Dialogs().size(), 1);
      EXPECT_EQ(script.Dialogs()[0].Message, DiscardChangesQuestion());
    }
    EXPECT_EQ(Form->isVisible(), !c.Closed);
  }
}

TEST_F(AppCodeFormCommand, ALongStatusTakesItsRowAndTheLinesItNeeds) {
  const QString text =
      QStringLiteral("Karta mogła zostać zapisana w BDO mimo błędu. Błąd serwera BDO (HTTP 500).");
  Form->SetStatus(text, true);
  // The layout has to settle before widths and heights are measured.
  QCoreApplication::processEvents();
  TAppLabel* status = Form->StatusLabel();
  // Guards the checks below: a text that fitted on one line would say nothing about wrapping.
  ASSERT_GT(status->fontMetrics().horizontalAdvance(text), status->width()) << "longer than one line";
  EXPECT_EQ(status->ShownText(), text);
  // Taller than one line of the font, so the text has wrapped instead of being cut.
  EXPECT_GT(status->height(), status->fontMetrics().height());

  // Longer still: it takes further lines, whole.
  const QString longer = text + QLatin1Char(' ') + text + QLatin1Char(' ') + text;
  Form->SetStatus(longer, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(status->ShownText(), longer);
  EXPECT_FALSE(status->IsTextCut());
  // heightForWidth gives the height the wrapped text needs at the present width; less than that
  // would hide lines.
  EXPECT_GE(status->height(), status->heightForWidth(status->width()));

  // A sum line beside a row of buttons takes the room the row has.
  TAppCodeForm form(nullptr, QStringLiteral("Lista"), QString());
  TAppLayoutGroup* tab = form.AddGroup(form.Body(), QStringLiteral("Wpisy"), ldVertical);
  TAppLayoutGroup* row = form.AddPanel(tab, ldHorizontal);
  form.AddButton(row, QStringLiteral("Dodaj"), aiAdd, {}, 0);
  TAppLabel* sum = form.AddSummaryLabel(row);
  sum->setText(QStringLiteral("Brak wpisów ewidencji w 2026 r."));
  form.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(sum->ShownText() != sum->text()) << sum->ShownText().toStdString();
  // The label must also grow into the free space beside the button, not just avoid cutting its
  // text.
  EXPECT_GT(sum->width(), form.width() / 2);
}

// A number edit reads what the display writes and nothing else.
TEST_F(AppCodeFormCommand, ANumberIsTakenOnlyInTheFormsTheDisplayWrites) {
  struct TCase {
    QString Typed;
    std::optional<double> Value; // none: refused
  };
  // Blanks, plain or non-breaking, may only separate full groups of three: "1 234,5" is read,
  // while "12 34", "1 2345" and "1234 567" are refused. A comma needs digits on both sides, and a
  // minus may stand only in front.
  const TCase cases[] = {
      {QStringLiteral("3,25"), 3.25},
      {QStringLiteral("12"), 12},
      {QStringLiteral(" 7,5 "), 7.5},
      {QStringLiteral("-2,5"), -2.5},
      {QStringLiteral("1 234,5"), 1234.5},
      {QString::fromUtf16(u"1\u00A0234\u00A0567,125"), 1234567.125},
      {QStringLiteral("1234567,125"), 1234567.125},
      {QStringLiteral("0,00005"), 0.0}, // rounded to the four places shown, half to even
      {QStringLiteral("1e3"), std::nullopt},
      {QStringLiteral("1E3"), std::nullopt},
      {QStringLiteral("3,25 Mg"), std::nullopt},
      {QStringLiteral("3.25"), std::nullopt},
      {QStringLiteral("1.250,5"), std::nullopt},
      {QStringLiteral("+5"), std::nullopt},
      {QStringLiteral("--5"), std::nullopt},
      {QStringLiteral("5-"), std::nullopt},
      {QStringLiteral(",5"), std::nullopt},
      {QStringLiteral("5,"), std::nullopt},
      {QStringLiteral("1,2,3"), std::nullopt},
      {QStringLiteral("12 34"), std::nullopt},
      {QStringLiteral("1 2345"), std::nullopt},
      {QStringLiteral("1234 567"), std::nullopt},
      {QStringLiteral("0x10"), std::nullopt},
      {QStringLiteral("inf"), std::nullopt},
      {QStringLiteral("nan"), std::nullopt},
      {QStringLiteral("-"), std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    // The window is shared by the whole loop, so the value is reset for each text. It also gives
    // the refused texts a known value that must survive.
    Form->Mass->SetValue(1.5);
    TypeInto(Form->Mass, c.Typed);
    QTest::mouseClick(Form->Save, Qt::LeftButton);
    if (c.Value) {
      EXPECT_TRUE(Form->StatusText().isEmpty()) << Form->StatusText().toStdString();
      EXPECT_DOUBLE_EQ(Form->SavedMass, *c.Value);
    } else {
      EXPECT_EQ(Form->StatusText(), QStringLiteral("Masa [Mg]: Niepoprawna liczba"));
      EXPECT_EQ(Form->Mass->text(), c.Typed);
      EXPECT_DOUBLE_EQ(Form->Mass->Value(), 1.5);
    }
  }
  // Grouping is the display's: a format that does not group takes no blanks.
  Form->Mass->SetDisplayFormat(QStringLiteral("0.0000"));
  // The same text was read as 1234.5 above; only the display format has changed.
  TypeInto(Form->Mass, QStringLiteral("1 234,5"));
  QTest::mouseClick(Form->Save, Qt::LeftButton);
  EXPECT_EQ(Form->StatusText(), QStringLiteral("Masa [Mg]: Niepoprawna liczba"));

  // Every value the edit shows, as the display and as the editing text, is
  // read back as itself.
  Form->Mass->SetDisplayFormat(NumberDisplayFormat(4));
  // A fixed seed yields the same sequence in every run, so a failing value can be found again.
  std::mt19937_64 random(20260329);
  for (int i = 0; i < 200; ++i) {
    // The whole number lies between -1000000 and 1000000; dividing by 128 gives at most 7812.5
    // either way, and the power of ten stretches that up to 781250000. Rounding to four places
    // keeps only values that the texts can carry in full.
    const double value = RoundHalfEven(std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0, -7) *
                                           std::pow(10.0, static_cast<int>(random() % 6)),
                                       4);
    for (const QString& shown :
         {FormatDisplayNumber(value, Form->Mass->DisplayFormat()), FormatFixed(value, 4)}) {
      SCOPED_TRACE(shown.toStdString());
      const std::optional<double> read = ParseDisplayNumber(shown, Form->Mass->DisplayFormat());
      ASSERT_TRUE(read.has_value());
      EXPECT_DOUBLE_EQ(RoundHalfEven(*read, 4), value);
    }
  }
}

// The hour the clock skips in spring is refused at its field; every other
// time of that day and of the autumn day with its repeated hour is taken.
TEST_F(AppCodeFormCommand, ATimeInTheSkippedSpringHourIsRefusedAtItsField) {
  // The test needs a local zone that skips this hour on that date. Elsewhere the expectations
  // below could not hold, so it stops here.
  ASSERT_FALSE(QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid()) << "the local zone has no summer time";
  TypeInto(Form->Time, QStringLiteral("29.03.2026 02:30"));
  QTest::mouseClick(Form->Save, Qt::LeftButton);
  EXPECT_EQ(Form->Saves, 0);
  EXPECT_EQ(
      Form->StatusText(),
      QStringLiteral("Planowany czas: Taka godzina nie istnieje - o tej porze zmieniono czas na letni."));
  EXPECT_EQ(Form->focusWidget(), Form->Time);
  EXPECT_EQ(Form->Time->text(), QStringLiteral("29.03.2026 02:30"));
  // The refused time leaves the edit at the value it had before typing.
  EXPECT_EQ(Form->Time->DateTime(), QDateTime(QDate(2026, 3, 28), QTime(8, 0)));

  // Steps of a quarter of an hour make 96 times a day; 150 minutes, for one, become 02:30. Just
  // four of the 192 are to be refused: 02:00, 02:15, 02:30 and 02:45 on the March day.
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)})
    for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
      const QTime time(minutes / 60, minutes % 60);
      const QString typed =
          day.toString(QStringLiteral("dd.MM.yyyy")) + time.toString(QStringLiteral(" HH:mm"));
      SCOPED_TRACE(typed.toStdString());
      const bool skipped = day.month() == 3 && time.hour() == 2;
      TypeInto(Form->Time, typed);
      // The saves add up in one window, so each click is compared with the count just before it.
      const int saves = Form->Saves;
      QTest::mouseClick(Form->Save, Qt::LeftButton);
      EXPECT_EQ(Form->Saves, saves + (skipped ? 0 : 1));
      // Compares only the end, because the status puts the field's caption before this text.
      EXPECT_EQ(Form->StatusText().endsWith(SkippedHourText()), skipped);
      if (!skipped) {
        // Date and time are compared apart, since 02:30 on the October day happens twice and
        // either moment is accepted.
        EXPECT_EQ(Form->SavedTime.date(), day);
        EXPECT_EQ(Form->SavedTime.time(), time);
        EXPECT_EQ(Form->Time->text(), typed);
      }
    }
}

} // namespace WASTRIX_TEST_UNIT
