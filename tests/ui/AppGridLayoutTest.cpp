/*
 * Checks that what a user does to a list's columns (order, visibility, grouping, sort) is kept in
 * the settings and comes back in the next window of the same kind, and that a stored layout which
 * does not fit is dropped. A typical test builds a window, calls RestoreLayouts, changes the view
 * and lets the window go, by which time the layout is stored; a second window then reads it. The
 * two meet through a storage key made of the window's key and a name that changes with the set of
 * columns. The remaining tests cover the header menu and how column widths follow the window
 * scale.
 */
#include "UiTestKit.h"

#include "GridUserKit.h"
#include "uAppCodeForm.h"
#include "uAppGridLayout.h"
#include "uAppPaths.h"
#include "uDrainKit.h"
#include "uLogger.h"

#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstring>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppGridLayout : public TUiTest {
protected:
  // The settings branch is emptied after the base class is set up and again before it is torn
  // down, so a layout stored by one test or by a broken run cannot reach the next.
  void SetUp() override {
    TUiTest::SetUp();
    AppSettings::DeleteKey(Root());
  }
  void TearDown() override {
    AppSettings::DeleteKey(Root());
    TUiTest::TearDown();
  }
  // The branch that WindowKey's results start with, so deleting it removes the layouts of
  // whichever windows a test has built.
  static QString Root() { return QString::fromLatin1(AppSettings::ProgramRoot) + QStringLiteral("\\Listy"); }

  // A window with one list of four columns, the key column hidden.
  struct TWindow {
    // Owns the grid through Qt's parent chain. Leaving the scope of a TWindow destroys the dialog,
    // and the tests that open a second window count on the layout being stored by then.
    std::unique_ptr<QDialog> Dialog = std::make_unique<QDialog>();
    TAppGrid* Grid = nullptr;
    TAppGridView* View = nullptr;
    explicit TWindow(const QStringList& captions = {QStringLiteral("Nazwa"), QStringLiteral("Data"),
                                                    QStringLiteral("Kwota")}) {
      auto* layout = new QVBoxLayout(Dialog.get());
      Grid = new TAppGrid(Dialog.get());
      layout->addWidget(Grid);
      View = Grid->View();
      TAppCodeForm::PrepareGridView(View);
      // The key column is column 0, so the captions passed in are columns 1, 2 and so on in the
      // calls below.
      TAppCodeForm::AddGridColumn(View, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
      for (const QString& caption : captions)
        TAppCodeForm::AddGridColumn(View, caption, TAppValueType::String, 100, false);
      Dialog->resize(500, 300);
    }
    // Does not make the dialog visible; it runs just the restore step. From then on the view has
    // its entry in the layout saver and its header menu, which the tests look up.
    void Show() { TAppGridLayout::RestoreLayouts(Dialog.get()); }
  };
};

} // namespace

TEST_F(AppGridLayout, HashlittlePublishedValues) {
  const char* text = "Four score and seven years ago";
  EXPECT_EQ(hashlittle("", 0, 0), 0xdeadbeefU);
  // With length 0 no byte is read and the result is the start value plus the seed: 0xdeadbeef +
  // 0xdeadbeef = 0x1bd5b7dde, cut to 32 bits.
  EXPECT_EQ(hashlittle("", 0, 0xdeadbeefU), 0xbd5b7ddeU);
  EXPECT_EQ(hashlittle(text, 30, 0), 0x17770551U);
  EXPECT_EQ(hashlittle(text, 30, 1), 0xcd628161U);
  // Every tail length of the last block.
  std::uint32_t previous = 0;
  // The hash takes its input in blocks of 12 bytes, so lengths 1 to 30 pass through each possible
  // tail. Every hash is compared with the one before it only, which shows that one more byte
  // changes the result.
  for (std::size_t length = 1; length <= 30; ++length) {
    const std::uint32_t hash = hashlittle(text, length, 0);
    EXPECT_NE(hash, previous);
    previous = hash;
  }
}

TEST_F(AppGridLayout, SignatureHashAndStorageKey) {
  TWindow window;
  // The signature is the number of columns and then their captions as built, the hidden key column
  // included.
  EXPECT_EQ(TAppGridLayout::ColumnsText(window.View), QStringLiteral("4|Nr|Nazwa|Data|Kwota"));
  // The hash covers the signature and the visible columns in their order.
  const QString text = QStringLiteral("4|Nr|Nazwa|Data|Kwota#|1|2|3");
  // The hash runs over UTF-16 code units of two bytes, hence the size times 2. Column 0 is missing
  // after the # because it is hidden.
  const std::uint32_t expected = hashlittle(text.utf16(), static_cast<std::size_t>(text.size()) * 2, 0);
  EXPECT_EQ(TAppGridLayout::ColumnHash(window.View),
            QStringLiteral("%1").arg(expected, 8, 16, QLatin1Char('0')).toUpper());
  // Column 3 moves to place 1, so the visible part becomes 3, 1, 2. The captions are the same, yet
  // the hash must differ.
  window.View->MoveColumn(3, 1);
  EXPECT_NE(TAppGridLayout::ColumnHash(window.View),
            QStringLiteral("%1").arg(expected, 8, 16, QLatin1Char('0')).toUpper());
  // The last part is the window's class. Two plain dialogs therefore share one key, which is how a
  // second TWindow finds the layout of the first.
  EXPECT_EQ(TAppGridLayout::WindowKey(window.Dialog.get()),
            QStringLiteral("Listy\\") + AppPaths::ProgramBaseName() + QStringLiteral("\\QDialog"));
}

TEST_F(AppGridLayout, RoundTripThroughTheSettings) {
  QString name;
  {
    TWindow window;
    window.Show();
    TAppGridLayoutEntry* entry = TAppGridLayoutSaver::Find(window.Dialog.get())->EntryOf(window.View);
    ASSERT_NE(entry, nullptr);
    // Copied out because the entry must not be used once the window is gone. The name is taken
    // before the changes below, and it is still the one the layout is stored under.
    name = entry->Name;
    EXPECT_TRUE(name.startsWith(QStringLiteral("Lista1_")));
    // "Lista1_" has 7 characters and the hash 8 hex digits, 15 together.
    EXPECT_EQ(name.size(), 15);
    window.View->MoveColumn(3, 1);
    window.View->SetColumnVisible(2, false);
    window.View->GroupBy({1});
    window.View->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
  }
  TWindow again;
  const QString stored = TAppGridLayout::StorageKey(TAppGridLayout::WindowKey(again.Dialog.get()), name);
  EXPECT_TRUE(AppSettings::KeyExists(stored));
  // The layout's values lie one level deeper, in a key that repeats the name. 96 is the DPI of a
  // window at 100 %.
  EXPECT_EQ(AppSettings::ReadInteger(stored + QLatin1Char('\\') + name, QStringLiteral("SourceDPI"), 0), 96);
  again.Show();
  // Places from left to right: the hidden key column, then 3 in front of 1 and 2, as the first
  // window left them.
  EXPECT_EQ(again.View->ColumnOrder(), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_FALSE(again.View->IsColumnVisible(2));
  EXPECT_FALSE(again.View->IsColumnVisible(0));
  EXPECT_EQ(again.View->Grouping(), (std::vector<int>{1}));
  EXPECT_EQ(again.View->Rows()->SortColumn(), 3);
  EXPECT_EQ(again.View->Rows()->SortOrder(), Qt::DescendingOrder);

  // Back to the built layout: the stored one is gone.
  EXPECT_TRUE(TAppGridLayout::Reset(again.View));
  EXPECT_EQ(again.View->ColumnOrder(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(again.View->IsColumnVisible(2));
  EXPECT_TRUE(again.View->Grouping().empty());
  // Reset must also delete the stored copy; otherwise the next window would bring the discarded
  // layout back.
  EXPECT_FALSE(AppSettings::KeyExists(stored));
}

TEST_F(AppGridLayout, ColumnSetChangeStartsFromTheBuiltLayout) {
  QString oldName;
  {
    TWindow window;
    window.Show();
    oldName = TAppGridLayoutSaver::Find(window.Dialog.get())->EntryOf(window.View)->Name;
    window.View->SetColumnVisible(1, false);
  }
  TWindow changed(
      {QStringLiteral("Nazwa"), QStringLiteral("Data"), QStringLiteral("Kwota"), QStringLiteral("Uwagi")});
  changed.Show();
  // The fourth caption changes the hash and so the name. The hidden column 1 of the old layout is
  // not looked up, and the old layout stays in the settings untouched.
  EXPECT_TRUE(changed.View->IsColumnVisible(1));
  EXPECT_TRUE(AppSettings::KeyExists(
      TAppGridLayout::StorageKey(TAppGridLayout::WindowKey(changed.Dialog.get()), oldName)));
}

TEST_F(AppGridLayout, DamagedOrForeignLayoutsAreDiscarded) {
  QString name;
  {
    TWindow window;
    window.Show();
    // This window is opened only to learn the name its layout goes by; the cases below store under
    // it themselves.
    name = TAppGridLayoutSaver::Find(window.Dialog.get())->EntryOf(window.View)->Name;
  }
  // A stored column value reads place, width, visible. Value with a null Column is used for all
  // three columns, with both null only the DPI changes. In "place twice" the sound layout has
  // column 1 at place 2 and column 3 at place 1; writing "1,100,1" to Kolumna1 gives place 1 to
  // both.
  struct Case {
    const char* What;
    const char* Value;
    const char* Column;
    int Dpi;
  };
  // Each damages one thing of an otherwise sound stored layout.
  const Case cases[] = {
      {"every column hidden", "1,100,0", nullptr, 96}, {"zero width", "1,0,1", "Kolumna1", 96},
      {"place twice", "1,100,1", "Kolumna1", 96},      {"not a number", "x", "Kolumna2", 96},
      {"another DPI", nullptr, nullptr, 110},
  };
  // Gives the whole log, or an empty text if it cannot be opened. Its length before a case marks
  // where that case's own lines begin.
  const auto logged = [] {
    QFile log(LogFileName());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  };
  for (const Case& c : cases) {
    const qsizetype logStart = logged().size();
    TWindow window;
    const QString sub = TAppGridLayout::StorageKey(TAppGridLayout::WindowKey(window.Dialog.get()), name) +
                        QLatin1Char('\\') + name;
    // The layout is stored with column 3 moved to the front and the view is then put back. If a
    // damaged layout were applied after all, the order checked below would differ from the built
    // one.
    window.View->MoveColumn(3, 1);
    TAppGridLayout::StoreGrid(window.View, TAppGridLayout::WindowKey(window.Dialog.get()), name);
    window.View->MoveColumn(3, 3);
    if (c.Column)
      AppSettings::WriteString(sub, QString::fromLatin1(c.Column), QString::fromLatin1(c.Value));
    else if (c.Value)
      for (int i = 1; i <= 3; ++i)
        AppSettings::WriteString(sub, QStringLiteral("Kolumna%1").arg(i), QStringLiteral("%1,100,0").arg(i));
    // Written after StoreGrid, which has stored a DPI of its own. In the four damaged cases 96
    // keeps the DPI fitting, so that only the damage can cause the refusal.
    AppSettings::WriteInteger(sub, QStringLiteral("SourceDPI"), c.Dpi);
    window.Show();
    EXPECT_EQ(window.View->ColumnOrder(), (std::vector<int>{0, 1, 2, 3})) << c.What;
    EXPECT_EQ(window.View->VisibleOfferedCount(), 3) << c.What;
    EXPECT_FALSE(AppSettings::KeyExists(sub)) << c.What;
    // A layout that does not fit is dropped with a word in the log; one of
    // another DPI is simply not used.
    const QString line = logged().mid(logStart);
    // The log line and the DPI are tied together: it must appear in the four cases at 96 and must
    // be missing at 110.
    EXPECT_EQ(line.contains(QStringLiteral("[OSTRZEŻENIE] Zapisany układ listy ") + name +
                            QStringLiteral(" okna QDialog nie dał się zastosować")),
              c.Dpi == 96)
        << c.What << ": " << line.toStdString();
  }
  // Near a window scale's DPI the layout applies.
  for (int dpi : {95, 97, 119, 121, 143, 145}) {
    // The scales 100, 125 and 150 % stand for 96, 120 and 144 DPI, and a difference of one is let
    // through. 110 is 14 away from the first and 10 from the second, so it matches none.
    TWindow window;
    EXPECT_TRUE(TAppGridLayout::DpiMatches(window.View, dpi)) << dpi;
  }
  TWindow window;
  EXPECT_FALSE(TAppGridLayout::DpiMatches(window.View, 110));
}

TEST_F(AppGridLayout, HeaderMenu) {
  TWindow window({QStringLiteral("Nazwa & opis"), QStringLiteral("Data")});
  window.Show();
  TAppGridHeaderMenu* menu = TAppGridHeaderMenu::Find(window.View);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(TAppGridHeaderMenu::Attach(window.View), menu);
  QMenu* built = menu->Build(1);
  const QList<QAction*> actions = built->actions();
  ASSERT_EQ(actions.size(), 5);
  // Qt reads a single & in an action's text as the mark of a shortcut letter, so the caption's own
  // & has to be doubled.
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Ukryj kolumnę „Nazwa && opis”"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Kolumny"));
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), QStringLiteral("Dopasuj szerokość kolumn"));
  EXPECT_EQ(actions[4]->text(), QStringLiteral("Przywróć układ domyślny"));
  EXPECT_TRUE(actions[4]->isEnabled());
  const QList<QAction*> columns = actions[1]->menu()->actions();
  ASSERT_EQ(columns.size(), 2); // the key column is not offered
  EXPECT_EQ(columns[0]->text(), QStringLiteral("Nazwa && opis"));
  EXPECT_TRUE(columns[0]->isChecked());

  actions[0]->trigger();
  EXPECT_FALSE(window.View->IsColumnVisible(1));
  // The last visible column stays.
  QMenu* again = menu->Build(2);
  // The menu was built anew after hiding column 1, since the enabled states belong to the moment
  // of building. Column 2 is now the last one visible, so neither the hide entry nor its check
  // entry may be used.
  EXPECT_FALSE(again->actions()[0]->isEnabled());
  EXPECT_FALSE(again->actions()[1]->menu()->actions()[1]->isEnabled());
  // The same limits hold without the menu: the last visible column cannot be hidden, and the key
  // column cannot be shown.
  EXPECT_FALSE(TAppGridLayout::SetColumnVisible(window.View, 2, false));
  EXPECT_FALSE(TAppGridLayout::SetColumnVisible(window.View, 0, true));
  again->actions()[1]->menu()->actions()[0]->trigger();
  EXPECT_TRUE(window.View->IsColumnVisible(1));
}

// A keyboard user opens the header menu of the list's current column with
// the menu key or Shift+F10, closes it with Esc, and widens a column cut
// short to its value from it.
TEST_F(AppGridLayout, TheHeaderMenuOpensFromTheKeyboard) {
  TWindow window;
  const QString card = QStringLiteral("KPO/00000213/2026 z dnia 19.12.2026, korekta 2");
  TAppCodeForm::SetGridRowCount(window.View, 1);
  TAppCodeForm::SetGridValue(window.View, 0, 2, card);
  window.Show();
  ASSERT_TRUE(TestKit::ShowActive(window.Dialog.get()));
  window.View->setFocus(Qt::TabFocusReason);
  // The current cell's column decides whose menu the key opens, here column 2, "Data".
  window.View->setCurrentIndex(window.View->model()->index(0, 2));
  const int needed = window.View->fontMetrics().horizontalAdvance(card);
  // Without this the final width check could pass although nothing was widened. The text is
  // measured in the view's own font, as its width depends on the machine.
  ASSERT_LT(window.View->ColumnWidth(2), needed);
  const auto openMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
  };
  for (const TKey& key : {TKey{Qt::Key_Menu, Qt::NoModifier, "the menu key"},
                          TKey{Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"}}) {
    SCOPED_TRACE(key.Name);
    QTest::keyClick(window.View, key.Key, key.Modifiers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() != nullptr; }, 5000));
    QMenu* menu = openMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Ukryj kolumnę „Data”"));
    // Under the column's header.
    const QHeaderView* header = window.View->horizontalHeader();
    const QPoint under = header->mapToGlobal(QPoint(header->sectionViewportPosition(2), header->height()));
    // The distance is the sum of both axes, so the menu may be off by 4 pixels in all.
    EXPECT_LE((menu->geometry().topLeft() - under).manhattanLength(), 4);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == nullptr; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), window.View);
  }
  QTest::keyClick(window.View, Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() != nullptr; }, 5000));
  QMenu* menu = openMenu();
  // Four entries can be reached, as the separator is skipped. Six steps are enough, and the limit
  // ends the loop if the entry does not turn up; the two assertions after it catch that case.
  for (int step = 0; step < 6 && !(menu->activeAction() && menu->activeAction()->text() ==
                                                               QStringLiteral("Dopasuj szerokość kolumn"));
       ++step)
    QTest::keyClick(menu, Qt::Key_Down);
  ASSERT_NE(menu->activeAction(), nullptr);
  ASSERT_EQ(menu->activeAction()->text(), QStringLiteral("Dopasuj szerokość kolumn"));
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == nullptr; }, 5000));
  EXPECT_GE(window.View->ColumnWidth(2), needed);
}

TEST_F(AppGridLayout, ColumnWidthsFollowTheWindowScale) {
  // A code-built window reaches 150 % after it was built at 100 %.
  SetWindowScale(150, false);
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 200);
  // With automatic widths the columns would be stretched to the view, and the exact numbers below
  // would not hold.
  view->SetColumnAutoWidth(false);
  const int number =
      TAppCodeForm::AddGridColumn(view, QStringLiteral("Numer karty"), TAppValueType::String, 150, false);
  const int date = TAppCodeForm::AddGridDateColumn(view, QStringLiteral("Data"), 90);
  form.AfterConstruction();
  // Widths are given for 100 %: 150 becomes 225 and 90 becomes 135 at 150 %.
  EXPECT_EQ(view->ColumnWidth(number), 225);
  EXPECT_EQ(view->ColumnWidth(date), 135);

  // The user's width goes with the scale too; back to the built layout at
  // another scale gives the built widths at that scale.
  form.show();
  TAppGridLayout::RestoreLayouts(&form);
  view->SetColumnWidth(number, 300);
  SetWindowScale(100, false);
  // The user's 300 pixels were set at 150 %, so they are worth 200 at 100 %.
  EXPECT_EQ(view->ColumnWidth(number), 200);
  EXPECT_EQ(view->ColumnWidth(date), 90);
  // The form was finished at 150 %, with 225 pixels for the first column. Reset at 100 % must give
  // 150, so the built widths cannot simply be put back as pixels.
  ASSERT_TRUE(TAppGridLayout::Reset(view));
  EXPECT_EQ(view->ColumnWidth(number), 150);
  EXPECT_EQ(view->ColumnWidth(date), 90);
}

// Auto width fills a wide view, and a view narrower than the design widths
// at the scale scrolls sideways instead of cutting every text back to its
// 100 % width.
TEST_F(AppGridLayout, AutoWidthSqueezesNoColumnBelowItsDesignWidthAtTheScale) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 200);
  const int number =
      TAppCodeForm::AddGridColumn(view, QStringLiteral("Numer karty"), TAppValueType::String, 300, false);
  const int date = TAppCodeForm::AddGridDateColumn(view, QStringLiteral("Data"), 200);
  TAppCodeForm::SetGridRowCount(view, 1);
  TAppCodeForm::SetGridValue(view, 0, number, QStringLiteral("KPO/00000201/2026"));
  form.AfterConstruction();
  form.show();
  form.resize(700, 300);
  QApplication::processEvents();
  // The design widths add up to 500 in a window of 700, so the columns are stretched until they
  // fill the view exactly.
  EXPECT_EQ(view->horizontalHeader()->length(), view->viewport()->width());
  EXPECT_GT(view->ColumnWidth(number), 300);

  SetWindowScale(150, false);
  form.resize(700, 300);
  QApplication::processEvents();
  QApplication::processEvents();
  // At 150 % the least widths are 450 and 300, together 750, more than the window's 700. The
  // columns stop there and the view scrolls instead.
  EXPECT_GE(view->ColumnWidth(number), 450);
  EXPECT_GE(view->ColumnWidth(date), 300);
  EXPECT_GT(view->horizontalHeader()->length(), view->viewport()->width()) << form.width();
  EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
  // The scale belongs to the whole program and not to the form, so it is put back before the test
  // ends.
  SetWindowScale(100, false);
}

// Five rows grouped by two columns, their headers dragged into the group-by
// box one after the other; the window stores the grouping and opens with it.
TEST_F(AppGridLayout, TwoLevelGroupingOfFiveRowsAndItsStoredLayout) {
  const QStringList captions{QStringLiteral("Gmina"), QStringLiteral("Rok"), QStringLiteral("Nazwa")};
  const auto fill = [](TAppGridView* view) {
    const char* const rows[][3] = {{"Gdańsk", "2025", "A"},
                                   {"Gdańsk", "2026", "B"},
                                   {"Kraków", "2025", "C"},
                                   {"Kraków", "2026", "D"},
                                   {"Kraków", "2026", "E"}};
    view->BeginUpdate();
    TAppCodeForm::SetGridRowCount(view, 5);
    for (int r = 0; r < 5; ++r) {
      // The key column gets the ids 1 to 5, which is why the texts go to column c + 1.
      TAppCodeForm::SetGridValue(view, r, 0, r + 1);
      for (int c = 0; c < 3; ++c)
        TAppCodeForm::SetGridValue(view, r, c + 1, QString::fromUtf8(rows[r][c]));
    }
    view->EndUpdate();
  };
  // Group rows by their captions, data rows by their names.
  const auto shown = [](const TAppGridView* view) {
    QStringList texts;
    const TAppGridRows* rows = view->Rows();
    // A group row is written with one > for each level above it, so "Rok" groups inside a "Gmina"
    // read ">Rok: 2025". Data rows show column 3, the name.
    for (int r = 0; r < rows->RowCount(); ++r)
      texts << (rows->RowKind(r) == TAppGridRowKind::Data
                    ? view->Data()->DisplayText(rows->RowRecord(r), 3)
                    : QString(rows->RowLevel(r), QLatin1Char('>')) + rows->GroupRowText(r));
    return texts;
  };
  const QStringList grouped{"Gmina: Gdańsk", ">Rok: 2025", "A",          ">Rok: 2026", "B", "Gmina: Kraków",
                            ">Rok: 2025",    "C",          ">Rok: 2026", "D",          "E"};
  {
    TWindow window(captions);
    fill(window.View);
    // Here the dialog is really shown, because the dragging and clicking below work on headers and
    // rows that are laid out on the screen.
    window.Dialog->show();
    window.Show();
    GridUser::DragHeaderToGroupBox(window.Grid, 1);
    GridUser::DragHeaderToGroupBox(window.Grid, 2);
    EXPECT_EQ(window.View->Grouping(), (std::vector<int>{1, 2}));
    EXPECT_EQ(shown(window.View), grouped);
    // Closing "Kraków / 2025" closes that group alone.
    GridUser::ClickGroupMark(window.View, 6);
    // Row 6 is the year 2025 under Kraków. Only "C" disappears; the group with the same caption
    // under Gdańsk keeps its "A", so groups are told apart by their whole path.
    EXPECT_EQ(shown(window.View), (QStringList{"Gmina: Gdańsk", ">Rok: 2025", "A", ">Rok: 2026", "B",
                                               "Gmina: Kraków", ">Rok: 2025", ">Rok: 2026", "D", "E"}));
  }
  TWindow again(captions);
  fill(again.View);
  again.Dialog->show();
  again.Show();
  EXPECT_EQ(again.View->Grouping(), (std::vector<int>{1, 2}));
  // All groups are open again: the stored layout brings back the grouping, but not which groups
  // had been closed.
  EXPECT_EQ(shown(again.View), grouped);
}

} // namespace WASTRIX_TEST_UNIT
