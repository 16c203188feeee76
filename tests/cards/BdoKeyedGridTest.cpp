#include "uAppCodeForm.h"
#include "uBdoKeyedGrid.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoKeyedGrid : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoKeyedGrid, AKeyedGridKeepsTheFocusedIdAcrossAReloadAndCallsTheHandlerOncePerFill) {
  TAppCodeForm form(nullptr, QStringLiteral("Lista"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 100);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Karta"), TAppValueType::String, 100, false);
  TBdoKeyedGrid grid(view);
  int calls = 0;
  grid.OnFocusChanged = [&] { ++calls; };

  QList<QString> items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  const auto fill = [&](int i) { TAppCodeForm::SetGridValue(view, i, 1, items[i]); };
  const std::function<QString(const QString&)> idOf = [](const QString& s) { return s; };
  grid.FillKeeping(items, fill, QString(), idOf);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(grid.FocusedIndex(), 0);
  EXPECT_TRUE(grid.FocusIndex(2));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(TAppCodeForm::GetGridValue(view, 2, 0).toInt(), 3);

  // The list comes again in another order, with one more record: "c" stays focused.
  items = {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
  grid.FillKeeping(items, fill, QStringLiteral("c"), idOf);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(grid.FocusedIndex(), 1);
  // Gone from the list: the first row.
  items = {QStringLiteral("a"), QStringLiteral("b")};
  grid.FillKeeping(items, fill, QStringLiteral("c"), idOf);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(grid.FocusedIndex(), 0);
  // An empty list: no focus, still one call.
  items.clear();
  grid.FillKeeping(items, fill, QStringLiteral("a"), idOf);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(grid.FocusedIndex(), -1);
  EXPECT_FALSE(grid.FocusIndex(0));
  // A key outside the rows is no selection.
  grid.Fill(2, {});
  TAppCodeForm::SetGridValue(view, 0, 0, 7);
  EXPECT_EQ(grid.FocusedIndex(), -1);
}

} // namespace WASTRIX_TEST_UNIT
