/*
 * Sets up every list of a window for grouping by dragged headers and derives column sums from
 * captions and value types. Initialize installs PrepareWindow as the showing hook, and that runs
 * GroupGrids, then the stored layouts, then type-to-search. RebuildGridSummaries does the central
 * work on the view's FooterItems and GroupItems: items tagged AutoSummaryTag are its own to add,
 * reformat or remove, while items with another tag stay as they are. It has to run again whenever
 * something that decides a sum changes, as the exclusion routines here do. Views in GridMode get
 * neither grouping nor sums.
 */
#include "uAppGridGrouping.h"

#include "uAppGridLayout.h"
#include "uAppGridSearch.h"
#include "uAppWindowServices.h"

#include "uAppLayout.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QWidget>

#include <array>

namespace {

// Lower-case fragments looked for anywhere in a lowered caption, so "stawk" catches both "Stawka"
// and "Stawki". A hit here rules the column out whatever its value type.
constexpr std::array NeverSummed{
    u"cena",        u"ceny",    u"kurs",        u"stawk",  u"stopa",    u"procent", u"saldo",
    u"narastająco", u"licznik", u"przelicznik", u"limit",  u"próg",     u"poziom",  u"wymagany",
    u"osiągnięty",  u"marża",   u"narzut",      u"udział", u"wskaźnik", u"nexus",   u"stan min"};

// Consulted for integer columns only, since an integer may as well be a number or a code that
// makes no sense added up.
constexpr std::array IntegerSummed{
    u"szt",          u"liczba",        u"ilość",      u"osób",      u"pracowni", u"dokument",  u"pozycji",
    u"pozycje",      u"towarów",       u"kontrahen",  u"zadań",     u"zadania",  u"spisanych", u"z różnicą",
    u"do przyjęcia", u"do realizacji", u"przypisane", u"składniki", u"wydane"};

template <class List> bool ContainsAny(const QString& text, const List& words) {
  for (const char16_t* word : words)
    if (text.contains(QStringView(word)))
      return true;
  return false;
}

bool HasOwnItem(const std::vector<TAppGridSummaryItem>& items, int column) {
  for (const TAppGridSummaryItem& item : items)
    if (item.Column == column && item.Tag != AutoSummaryTag)
      return true;
  return false;
}

// Works on the first item of the column. One with another tag is left alone, an automatic one only
// has its format brought up to date, and a missing one is appended.
void EnsureAutoSummary(const TAppGridView* view, std::vector<TAppGridSummaryItem>& items, int column,
                       bool inGroupFooter) {
  TAppGridSummaryItem* found = nullptr;
  for (TAppGridSummaryItem& item : items)
    if (item.Column == column) {
      found = &item;
      break;
    }
  if (!found) {
    TAppGridSummaryItem item;
    item.Column = column;
    item.Kind = TAppSummaryKind::Sum;
    item.Tag = AutoSummaryTag;
    item.InGroupFooter = inGroupFooter;
    items.push_back(item);
    // The pointer is taken after push_back, which may move the whole vector.
    found = &items.back();
  }
  if (found->Tag == AutoSummaryTag)
    found->Format = AutoSummaryFormat(view, column);
}

} // namespace

void TAppGridGrouping::Initialize() { WindowShowingHook = PrepareWindow; }

void TAppGridGrouping::PrepareWindow(QWidget* window) {
  // Moving, grouping and sums are set up before a stored layout is applied; RestoreLayouts
  // rebuilds the sums of the views it restores.
  GroupGrids(window);
  TAppGridLayout::RestoreLayouts(window);
  TAppSearchCombo::AttachAll(window);
}

void EnableGridGrouping(TAppGridView* view) {
  if (!view || view->GridMode)
    return;
  view->SetGroupingAllowed(true);
  view->SetColumnMovingAllowed(true);
}

int GroupGrids(QWidget* control) {
  if (!control)
    return 0;
  int count = 0;
  QList<TAppGrid*> grids = WindowWidgets<TAppGrid>(control);
  if (auto* self = qobject_cast<TAppGrid*>(control))
    grids.prepend(self);
  for (TAppGrid* grid : grids) {
    StretchGridItem(grid);
    EnableGridGrouping(grid->View());
    RebuildGridSummaries(grid->View());
    ++count;
  }
  return count;
}

bool StretchGridItem(QWidget* control) {
  TAppLayoutItem* item = FindLayoutItem(control);
  bool changed = false;
  // The walk ends at the element without a parent group, whose own alignment is not looked at. A
  // control without a layout item gives false.
  for (TAppLayoutElement* e = item; e && e->ParentGroup(); e = e->ParentGroup())
    changed = changed || e->AlignVert() != avClient;
  if (changed)
    StretchToRoot(item);
  return changed;
}

bool GridSummariesDisabled(const TAppGridView* view) { return view && view->SummariesOff; }

void DisableGridSummaries(TAppGridView* view) {
  if (!view)
    return;
  view->SummariesOff = true;
  RebuildGridSummaries(view);
}

void ExcludeColumnFromSummaries(TAppGridView* view, int column) {
  if (!view || column < 0 || column >= view->ColumnCount())
    return;
  TAppGridColumn definition = view->Data()->Column(column);
  definition.SummaryExcluded = true;
  view->Data()->ChangeColumn(column, definition);
  RebuildGridSummaries(view);
}

// One text column captioned exactly "Pozycja", in whatever case, turns off the automatic sums of
// the whole view.
bool HasPositionColumn(const TAppGridView* view) {
  if (!view)
    return false;
  for (int c = 0; c < view->ColumnCount(); ++c) {
    const TAppGridColumn& column = view->Data()->Column(c);
    if (column.ValueType == TAppValueType::String &&
        column.Caption.compare(QLatin1String("Pozycja"), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

bool IsSummableCaption(const QString& caption, TAppValueType type) {
  // A percent sign counts only when no digit stands before it: "Rabat %" is refused, while a float
  // column "VAT 23%" is still summed.
  static const QRegularExpression percent(QStringLiteral("(?<!\\d)%"));
  const QString c = caption.toLower();
  if (percent.match(c).hasMatch() || ContainsAny(c, NeverSummed))
    return false;
  // Past the veto a float needs no further hint, but an integer must be "dni" or hold a listed
  // fragment. An integer "Liczba osób" is summed; "Saldo dokumentów" is not, as "saldo" was caught
  // above.
  if (IsFloatValueType(type))
    return true;
  if (!IsIntegerValueType(type))
    return false;
  return c == QLatin1String("dni") || ContainsAny(c, IntegerSummed);
}

bool IsSummableColumn(const TAppGridView* view, int column) {
  if (!view || column < 0 || column >= view->ColumnCount())
    return false;
  const TAppGridColumn& c = view->Data()->Column(column);
  if (!c.Offered || c.SummaryExcluded)
    return false;
  return IsSummableCaption(c.Caption, c.ValueType);
}

QString AutoSummaryFormat(const TAppGridView* view, int column) {
  if (!view || column < 0 || column >= view->ColumnCount())
    return QStringLiteral(",0");
  const TAppGridColumn& c = view->Data()->Column(column);
  // The column's own currency format goes first, then the value type decides. Currency is tested
  // before the general float case so that it keeps its two decimals.
  if (c.Editor == TAppColumnEditor::Currency && !c.DisplayFormat.isEmpty())
    return c.DisplayFormat;
  if (c.ValueType == TAppValueType::Currency)
    return QStringLiteral(",0.00");
  if (IsFloatValueType(c.ValueType))
    return QStringLiteral(",0.####");
  return QStringLiteral(",0");
}

void RebuildGridSummaries(TAppGridView* view) {
  if (!view || view->GridMode)
    return;
  const bool automatic = !GridSummariesDisabled(view) && !HasPositionColumn(view);
  for (auto* items : {&view->FooterItems, &view->GroupItems}) {
    // Runs backwards because erase shifts the items behind it.
    for (int i = static_cast<int>(items->size()) - 1; i >= 0; --i) {
      const TAppGridSummaryItem& item = (*items)[static_cast<std::size_t>(i)];
      if (item.Tag != AutoSummaryTag)
        continue;
      // An automatic item also goes when the column has since been given an item of its own, which
      // would otherwise stand beside it.
      const bool keep = automatic && IsSummableColumn(view, item.Column) && !HasOwnItem(*items, item.Column);
      if (!keep)
        items->erase(items->begin() + i);
    }
  }
  if (automatic)
    for (int c : view->ColumnOrder())
      if (IsSummableColumn(view, c)) {
        EnsureAutoSummary(view, view->FooterItems, c, false);
        EnsureAutoSummary(view, view->GroupItems, c, true);
      }
  view->SetFooterVisible(!view->FooterItems.empty());
  bool inFooter = false;
  for (const TAppGridSummaryItem& item : view->GroupItems)
    inFooter = inFooter || item.InGroupFooter;
  // Only Invisible is raised to VisibleWhenExpanded, so a view set to AlwaysVisible keeps that as
  // long as some group item sits in the footer.
  if (!inFooter)
    view->GroupFooters = TAppGroupFooters::Invisible;
  else if (view->GroupFooters == TAppGroupFooters::Invisible)
    view->GroupFooters = TAppGroupFooters::VisibleWhenExpanded;
  view->ApplySummaries();
}

int GridColumnByOrder(const TAppGridView* view, int order) {
  if (!view || order < 0 || order >= view->ColumnCount())
    return -1;
  // Column numbers are given in the order of adding and never change.
  return order;
}

int GridColumnIndexByOrder(const TAppGridView* view, int order) {
  const int column = GridColumnByOrder(view, order);
  return column < 0 ? order : view->horizontalHeader()->visualIndex(column);
}

int FocusedRecordIndex(TAppGridView* view) { return view ? view->FocusedRecord() : -1; }
