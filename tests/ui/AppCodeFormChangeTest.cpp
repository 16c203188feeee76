/*
 * Drives one editor window through a table of user actions and checks whether Esc then asks before
 * closing. A fresh window is built for each case and must start out unchanged; the case's action
 * runs, the expected answer is queued if there is one, and Esc is sent to the grid view. Sorting,
 * searching, grouping and a new sums text must close without a question, while typing a mass,
 * picking a code and adding an entry must bring up exactly one.
 */
#include "UiTestKit.h"

#include "FormUserKit.h"
#include "uAppCodeForm.h"
#include "uAppGridSearch.h"
#include "uModalKit.h"

#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

// An editor of a name, a mass, a picked code and a list of entries with a
// search box and a line of sums.
class TEntriesForm : public TAppCodeForm {
public:
  TEntriesForm() : TAppCodeForm(nullptr, QStringLiteral("Karta"), QString()) {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Dane"), ldVertical);
    Name = AddText(group, QStringLiteral("Nazwa:"), 50, 0);
    Mass = AddNumber(group, QStringLiteral("Masa [Mg]:"), 4, 120);
    Mass->SetValue(1.5);
    TAppLayoutGroup* codeRow = AddPanel(group, ldHorizontal);
    Code = AddLabel(codeRow, QStringLiteral("Kod odpadu: nie wybrano"), false);
    Pick = AddButton(
        codeRow, QStringLiteral("Wybierz kod odpadu..."), aiSearch,
        [this] { Code->setText(QStringLiteral("Kod odpadu: 15 01 01")); }, 0);
    TAppLayoutGroup* entries = AddGroup(Body(), QStringLiteral("Wpisy"), ldVertical);
    TAppLayoutGroup* tools = AddPanel(entries, ldHorizontal);
    Search = new TAppGridSearch(this, tools, {}, 150);
    Add = AddButton(
        tools, QStringLiteral("Dodaj"), aiAdd, [this] { AddEntry(QStringLiteral("Nowy"), 9); }, 0);
    Sums = AddSummaryLabel(tools);
    Grid = AddGrid(entries, View, 200);
    AddGridColumn(View, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
    AddGridColumn(View, QStringLiteral("Odpad"), TAppValueType::String, 160, false);
    SetGridColumnFormat(View,
                        AddGridColumn(View, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 90, false),
                        QStringLiteral("0.0000"));
    AddGridDateColumn(View, QStringLiteral("Data"), 90);
    Search->AddView(View);
    // The code label and the grid are named for tracking by hand. The sums label is left out, and
    // the case that rewrites its text expects no question.
    TrackEdited(Code);
    TrackEdited(Grid);
    const char* names[] = {"Papier", "Szkło", "Papier", "Metal", "Szkło"};
    // Gives ids 1 to 5, masses 0.5 to 2.5 and, through day % 3, the dates 4, 5, 6, 4 and 5 May
    // 2026. Names and dates repeat, so grouping has equal values to bring together.
    for (int i = 0; i < 5; ++i)
      AddEntry(QString::fromUtf8(names[i]), i);
    SetAskBeforeDiscard(true);
    // The entries are in place before this call, and the test requires the window shown afterwards
    // to count as unchanged, so this filling must not look like an edit.
    AfterConstruction();
  }
  // Appends one row. The old row count is the index of the new row, so it is read before the count
  // grows. The Add button's call on five entries gets row 5: id 6, mass 3.0 and, as 9 % 3 is 0, 4
  // May again.
  void AddEntry(const QString& name, int day) {
    const int row = GridRowCount(View);
    SetGridRowCount(View, row + 1);
    SetGridValue(View, row, 0, row + 1);
    SetGridValue(View, row, 1, name);
    SetGridValue(View, row, 2, 0.5 * (row + 1));
    SetGridDate(View, row, 3, QDate(2026, 5, 4).addDays(day % 3));
    Sums->setText(QStringLiteral("Wpisów: %1").arg(row + 1));
  }

  QLineEdit* Name;
  TAppNumberEdit* Mass;
  TAppLabel* Code;
  QPushButton* Pick;
  QPushButton* Add;
  TAppLabel* Sums;
  TAppGridSearch* Search;
  TAppGrid* Grid;
  TAppGridView* View = nullptr;
};

class AppCodeFormChange : public TUiTest {};

} // namespace

// Changed is what the window edits: its fields, what was picked and the
// records of its lists; a list shown another way is no change.
TEST_F(AppCodeFormChange, EscAsksOnlyAfterAChangeOfTheEditedValues) {
  struct TCase {
    const char* Name;
    std::function<int(TEntriesForm&)> Act;  // how many things it did
    std::optional<TAppDialogButton> Answer; // none: no question
  };
  const TCase cases[] = {
      {"sorted", [](TEntriesForm& f) { return FormUser::SortLists(&f); }, std::nullopt},
      {"searched", [](TEntriesForm& f) { return FormUser::SearchLists(&f, QStringLiteral("pap")); },
       std::nullopt},
      {"grouped", [](TEntriesForm& f) { return FormUser::GroupLists(&f); }, std::nullopt},
      {"sorted, searched and grouped",
       [](TEntriesForm& f) {
         // The counts are added up, so the check for more than zero needs just one of the three to
         // have done something.
         return FormUser::GroupLists(&f) + FormUser::SortLists(&f) +
                FormUser::SearchLists(&f, QStringLiteral("s"));
       },
       std::nullopt},
      {"sums shown again",
       [](TEntriesForm& f) {
         f.Sums->setText(QStringLiteral("Wpisów: 2 z 5"));
         return 1;
       },
       std::nullopt},
      {"a typed mass",
       [](TEntriesForm& f) {
         f.Mass->setFocus();
         QTest::keyClicks(f.Mass, QStringLiteral("7"));
         return 1;
       },
       dbYes},
      {"a picked code",
       [](TEntriesForm& f) {
         QTest::mouseClick(f.Pick, Qt::LeftButton);
         return 1;
       },
       dbYes},
      {"an entry added to a sorted list",
       [](TEntriesForm& f) {
         // The sort only prepares the list; the click is what must count as a change.
         FormUser::SortLists(&f);
         QTest::mouseClick(f.Add, Qt::LeftButton);
         return 1;
       },
       dbYes},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = std::make_unique<TEntriesForm>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->HasUnsavedChanges());
    // An action that found nothing to do would make "no question" pass for the wrong reason, so
    // its count has to be above zero.
    EXPECT_GT(c.Act(*form), 0);
    QCoreApplication::processEvents();
    // The answer is queued before Esc is sent, because a modal question holds up the key click
    // until it is answered.
    TestKit::TModalScript script;
    if (c.Answer)
      script.Answer(*c.Answer);
    form->View->setFocus();
    QTest::keyClick(form->View, Qt::Key_Escape);
    // Unexpected catches a question in a case that allows none; Pending catches a queued answer
    // that no question used up.
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(script.Pending(), 0);
    if (c.Answer) {
      ASSERT_EQ(script.Dialogs().size(), 1);
      EXPECT_EQ(script.Dialogs()[0].Message, DiscardChangesQuestion());
    }
    EXPECT_FALSE(form->isVisible());
  }
}

} // namespace WASTRIX_TEST_UNIT
