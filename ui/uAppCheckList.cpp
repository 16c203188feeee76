/*
 * Provides two ways to tick several entries: a combo with check boxes, wrapped by a filter that
 * reports changes, and a grid whose first column holds ticks. In the filter, the combo's model
 * signals each tick, and a counter mutes that signal while the filter itself writes, so it can
 * report once afterwards. In the grid, a handler object hooks the view's mouse and key callbacks
 * and sends them to Toggle, which writes the value and then calls OnChange. Configure has to come
 * before SetOnChange.
 */
#include "uAppCheckList.h"

#include "uAppCodeForm.h"
#include "uAppError.h"
#include "uAppGridGrouping.h"
#include "uAppWindowServices.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStylePainter>

// ---------------------------------------------------------------------------
// TAppCheckCombo

TAppCheckCombo::TAppCheckCombo(QWidget* parent) : QComboBox(parent), FModel(new QStandardItemModel(this)) {
  setModel(FModel);
  // A tick in the drop-down keeps it open.
  view()->viewport()->installEventFilter(this);
  connect(FModel, &QStandardItemModel::itemChanged, this, [this] {
    update();
    Q_EMIT CheckedChanged();
  });
}

void TAppCheckCombo::SetItems(const QStringList& items, bool checked) {
  // With the model's signals blocked, filling raises no CheckedChanged, and the repaint is asked
  // for by hand at the end.
  const QSignalBlocker blocker(FModel);
  FModel->clear();
  for (const QString& text : items) {
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FModel->appendRow(item);
  }
  update();
}

bool TAppCheckCombo::Checked(int index) const {
  const QStandardItem* item = FModel->item(index);
  return item && item->checkState() == Qt::Checked;
}

void TAppCheckCombo::SetChecked(int index, bool checked) {
  if (QStandardItem* item = FModel->item(index))
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QString TAppCheckCombo::Text() const {
  QStringList ticked;
  for (int i = 0; i < count(); ++i)
    if (Checked(i))
      ticked << itemText(i);
  // With entries A, B and C and ticks on A and C this gives "A, C".
  return ticked.isEmpty() ? EmptyText : ticked.join(QStringLiteral(", "));
}

void TAppCheckCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The joined ticks replace the combo's own current text, shortened to leave 30 pixels of the
  // width free.
  option.currentText = fontMetrics().elidedText(Text(), Qt::ElideRight, width() - 30);
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TAppCheckCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex hit = view()->indexAt(mouse->position().toPoint());
    if (hit.isValid()) {
      RunGuarded([&] { SetChecked(hit.row(), !Checked(hit.row())); });
      // Consuming the release keeps the combo from taking it as a choice and closing the list. A
      // click anywhere on the entry flips it, not just on its box; a release outside the entries
      // goes on to the base class.
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TAppCheckFilter

TAppCheckFilter::TAppCheckFilter(QObject* owner, TAppLayoutGroup* group, const QString& caption,
                                 const QStringList& items, int width)
    : QObject(owner) {
  if (!group)
    throw EArgumentNilException(QStringLiteral("Filtr wielokrotnego wyboru wymaga grupy układu okna."));
  // A counter rather than a flag, so nested updates stay muted until the outermost one ends.
  ++FUpdating;
  FCombo = new TAppCheckCombo(group);
  if (width > 0)
    FCombo->setFixedWidth(width);
  FCombo->setMaxVisibleItems(12);
  FCombo->SetItems(items, true);
  connect(FCombo.data(), &TAppCheckCombo::CheckedChanged, this, Guarded([this] {
            // Ticks made in the drop-down or directly on the combo are reported here. SetChecked
            // and SetAll raise the counter and call Changed themselves.
            if (FUpdating == 0)
              Changed();
          }));
  group->AddItem(FCombo, caption, ahLeft);
  --FUpdating;
}

void TAppCheckFilter::Changed() {
  if (OnChange)
    OnChange(this);
}

// The combo is created under the group, not under this filter, so it may be destroyed first and
// FCombo turns null. A count of 0 then also keeps SetChecked and SetAll away from it.
int TAppCheckFilter::Count() const { return FCombo ? FCombo->Count() : 0; }

bool TAppCheckFilter::Checked(int index) const {
  return FCombo && index >= 0 && index < Count() && FCombo->Checked(index);
}

int TAppCheckFilter::CheckedCount() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i)
    if (Checked(i))
      ++count;
  return count;
}

void TAppCheckFilter::SetChecked(int index, bool value) {
  // Setting the value an entry already has reports nothing.
  if (index < 0 || index >= Count() || Checked(index) == value)
    return;
  ++FUpdating;
  FCombo->SetChecked(index, value);
  --FUpdating;
  Changed();
}

// Reports once however many entries flip: with 3 of 5 ticked, SetAll(true) writes 2 entries and
// calls OnChange one time; a second call does nothing.
void TAppCheckFilter::SetAll(bool value) {
  bool changed = false;
  ++FUpdating;
  for (int i = 0; i < Count(); ++i)
    if (Checked(i) != value) {
      FCombo->SetChecked(i, value);
      changed = true;
    }
  --FUpdating;
  if (changed)
    Changed();
}

// ---------------------------------------------------------------------------
// TAppCheckList

QString TAppCheckList::CheckHint() {
  return QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)");
}

// The view's earlier callbacks are copied in the initializer list, before the body replaces them,
// so that events not used here can be passed on. The new callbacks hold this; the view, as parent,
// owns the handler.
TAppCheckListHandler::TAppCheckListHandler(TAppGridView* view)
    : QObject(view), FView(view), FPreviousCellClick(view->OnCellClick),
      FPreviousCellDblClick(view->OnCellDblClick), FPreviousKeyDown(view->OnKeyDown) {
  setObjectName(QStringLiteral("AppCheckListHandler"));
  view->OnCellClick = [this](int row, int column) {
    const int record = FView->Rows()->RowRecord(row);
    // A click toggles in the first column by display order, so the test follows that order and not
    // a fixed column number. Other columns and rows without a record go to the earlier callback.
    if (record >= 0 && column == GridColumnByOrder(FView, 0)) {
      TAppCheckList::Toggle(FView, record);
      return true;
    }
    return FPreviousCellClick ? FPreviousCellClick(row, column) : false;
  };
  view->OnCellDblClick = [this](int row, int column) {
    const int record = FView->Rows()->RowRecord(row);
    // Unlike a single click, a double click toggles from any column of the row.
    if (record >= 0) {
      TAppCheckList::Toggle(FView, record);
      return true;
    }
    return FPreviousCellDblClick ? FPreviousCellDblClick(row, column) : false;
  };
  view->OnKeyDown = [this](QKeyEvent* event) {
    // Space with Shift, Ctrl or Alt is left to the earlier callback, as is Space when no record is
    // focused.
    if (event->key() == Qt::Key_Space &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
      const int record = TAppCodeForm::FocusedGridRow(FView);
      if (record >= 0) {
        TAppCheckList::Toggle(FView, record);
        return true;
      }
    }
    return FPreviousKeyDown ? FPreviousKeyDown(event) : false;
  };
}

TAppCheckListHandler* TAppCheckListHandler::Find(const TAppGridView* view) {
  if (!view)
    return nullptr;
  // Direct children only, so a handler belonging to a view nested deeper is not mistaken for this
  // view's own.
  return view->findChild<TAppCheckListHandler*>(QString(), Qt::FindDirectChildrenOnly);
}

void TAppCheckList::Configure(TAppGridView* view, const QString& caption) {
  // A second call changes nothing, not even the caption; it would otherwise stack another handler
  // on the first and toggle twice.
  if (!view || TAppCheckListHandler::Find(view))
    return;
  {
    const TAppGridUpdate update(view);
    // Starting with no columns makes the tick column 0 and the text column 1, the numbers that
    // SetItems, IsChecked and SetChecked rely on.
    view->RemoveAllColumns();
    TAppCodeForm::PrepareGridView(view);
    view->horizontalHeader()->setVisible(true);
    view->SetEmptyText(QStringLiteral("<Brak pozycji>"));
    const int check = TAppCodeForm::AddGridColumn(view, QString(), TAppValueType::Boolean, 28, false);
    // The definition is edited as a copy and takes effect through ChangeColumn.
    TAppGridColumn definition = view->Data()->Column(check);
    definition.FixedWidth = true;
    definition.HeaderHint = CheckHint();
    view->Data()->ChangeColumn(check, definition);
    TAppCodeForm::AddGridColumn(view, caption, TAppValueType::String, 0, false);
  }
  new TAppCheckListHandler(view);
}

void TAppCheckList::SetItems(TAppGridView* view, const QStringList& items) {
  if (!view)
    return;
  const TAppGridUpdate update(view);
  TAppCodeForm::SetGridRowCount(view, static_cast<int>(items.size()));
  for (qsizetype i = 0; i < items.size(); ++i) {
    // Every row starts unticked, so earlier ticks do not survive a new list.
    TAppCodeForm::SetGridValue(view, static_cast<int>(i), 0, false);
    TAppCodeForm::SetGridValue(view, static_cast<int>(i), 1, items[i]);
  }
}

int TAppCheckList::Count(const TAppGridView* view) { return view ? TAppCodeForm::GridRowCount(view) : 0; }

bool TAppCheckList::IsChecked(const TAppGridView* view, int index) {
  // The column check covers a view that has rows but was never given its tick column.
  if (!view || index < 0 || index >= Count(view) || view->ColumnCount() < 1)
    return false;
  const QVariant value = TAppCodeForm::GetGridValue(view, index, 0);
  // An empty cell reads as unticked.
  return value.isValid() && !value.isNull() && value.toBool();
}

void TAppCheckList::SetChecked(TAppGridView* view, int index, bool value) {
  if (!view || index < 0 || index >= Count(view) || view->ColumnCount() < 1)
    return;
  TAppCodeForm::SetGridValue(view, index, 0, value);
}

bool TAppCheckList::Toggle(TAppGridView* view, int index) {
  // A disabled list refuses the user's toggle, while SetChecked still lets the program write to
  // it.
  if (!view || index < 0 || index >= Count(view) || !IsEnabled(view))
    return false;
  const bool value = !IsChecked(view, index);
  // Written before the callback runs, so OnChange already sees the new state through IsChecked.
  SetChecked(view, index, value);
  if (TAppCheckListHandler* handler = TAppCheckListHandler::Find(view))
    if (handler->OnChange)
      handler->OnChange(index, value);
  return true;
}

void TAppCheckList::SetOnChange(TAppGridView* view, TAppCheckListChange change) {
  TAppCheckListHandler* handler = TAppCheckListHandler::Find(view);
  if (!handler)
    throw EInvalidOperation(QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
  handler->OnChange = std::move(change);
}

void TAppCheckList::SetEnabled(TAppGridView* view, bool value) {
  if (!view)
    return;
  // The whole grid is switched when the view sits in one; IsEnabled has to ask the same widget,
  // since Toggle depends on its answer.
  if (TAppGrid* grid = view->Grid())
    grid->setEnabled(value);
  else
    view->setEnabled(value);
}

bool TAppCheckList::IsEnabled(const TAppGridView* view) {
  if (!view)
    return false;
  const TAppGrid* grid = view->Grid();
  return grid ? grid->isEnabled() : view->isEnabled();
}
