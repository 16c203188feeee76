/*
 * Filters lists by the text of a search box and highlights entries in the drop-down lists of
 * filtering combos. In the search, typing restarts a timer whose end runs Apply, which hands the
 * trimmed text to the rows of each registered view; Enter, Esc and SetText reach Apply without the
 * wait. The search holds its box and views through guarded pointers, since either may be destroyed
 * first. The combo helper watches the completer's popup and the line edit, and moves the highlight
 * by queued calls, once the completer has refreshed its list.
 */
#include "uAppGridSearch.h"

#include "uAppError.h"
#include "uAppWindowServices.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

// ---------------------------------------------------------------------------
// TAppGridSearch

TAppGridSearch::TAppGridSearch(QObject* owner, TAppLayoutGroup* group,
                               const std::vector<TAppGridView*>& views, int width)
    : QObject(owner), FTimer(new QTimer(this)) {
  // The throw leaves the constructor before any box exists; the timer goes with the QObject base
  // as its child.
  if (!group)
    throw EArgumentNilException(QStringLiteral("Pole wyszukiwania wymaga grupy układu okna."));
  FTimer->setInterval(300);
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, Guarded([this] { Apply(); }));
  auto* edit = new QLineEdit(group);
  FEdit = edit;
  if (width > 0)
    edit->setFixedWidth(width);
  edit->setToolTip(HintText());
  FWatched = edit;
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::textChanged, this, Guarded([this] {
            // Each change starts the wait afresh: keys at 0, 200 and 400 ms give one Apply, at 700
            // ms.
            FTimer->stop();
            FTimer->start();
          }));
  // The box may go before the search, as its window is torn down.
  connect(edit, &QObject::destroyed, this, [this] {
    // A timer left running would call Apply with the box gone, where Text() is empty, and so lift
    // the filter from the lists.
    FWatched = nullptr;
    FTimer->stop();
  });
  group->AddItem(edit, QStringLiteral("Szukaj:"), ahLeft);
  // The box is still empty here, so AddView only registers the views and filters nothing yet.
  for (TAppGridView* view : views)
    AddView(view);
}

// The box belongs to the group and can outlive the search; FEdit is null when it went first.
TAppGridSearch::~TAppGridSearch() {
  if (FEdit)
    FEdit->removeEventFilter(this);
}

QString TAppGridSearch::HintText() {
  return QStringLiteral("Fragment tekstu z dowolnej widocznej kolumny listy (bez wielkości liter); "
                        "Enter - od razu, Esc - wyczyszczenie");
}

QString TAppGridSearch::Text() const { return FEdit ? FEdit->text().trimmed() : QString(); }

// Setting a different text starts the timer through textChanged; Apply then stops it, so the lists
// are filtered once and at once. Without a box Apply still runs, with an empty text.
void TAppGridSearch::SetText(const QString& text) {
  if (FEdit)
    FEdit->setText(text);
  Apply();
}

// Null and already registered views are ignored. A view that joins while the box holds text is
// filtered straight away, without waiting for the next key.
void TAppGridSearch::AddView(TAppGridView* view) {
  if (!view)
    return;
  for (const auto& known : FViews)
    if (known == view)
      return;
  // Entries of destroyed views are dropped here; until then Apply skips them.
  std::erase_if(FViews, [](const QPointer<TAppGridView>& v) { return v.isNull(); });
  FViews.emplace_back(view);
  if (!Text().isEmpty()) {
    view->UpdateSearchColumns();
    view->Rows()->SetSearchText(Text());
  }
}

void TAppGridSearch::Apply() {
  FTimer->stop();
  const QString text = Text();
  for (const auto& view : FViews) {
    if (!view)
      continue;
    // The columns come before the text, so that the text is matched against the current ones.
    view->UpdateSearchColumns();
    // Written only when it changed: the rows are filtered again only then.
    if (view->Rows()->SearchText() != text.toLower())
      view->Rows()->SetSearchText(text);
  }
}

// Looks only at direct children, because the constructor makes the search a child of its owner; a
// search owned by something nested deeper is not returned.
TAppGridSearch* TAppGridSearch::Find(QObject* owner) {
  if (!owner)
    return nullptr;
  return owner->findChild<TAppGridSearch*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TAppGridSearch::HasView(const TAppGridView* view) const {
  return view && std::any_of(FViews.begin(), FViews.end(),
                             [view](const QPointer<TAppGridView>& v) { return v.data() == view; });
}

// Unlike Find this goes through the window's whole object tree, so a search is found only when its
// owner belongs to that tree.
TAppGridSearch* TAppGridSearch::ForView(const TAppGridView* view) {
  QWidget* window = OwningWindow(view);
  if (!window)
    return nullptr;
  for (TAppGridSearch* search : window->findChildren<TAppGridSearch*>())
    if (search->HasView(view))
      return search;
  return nullptr;
}

bool TAppGridSearch::eventFilter(QObject* watched, QEvent* event) {
  // The box's own destruction still sends events while it is no longer a
  // QLineEdit: the raw pointer tells it apart without a cast.
  if (!FWatched || watched != FWatched)
    return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      RunGuarded([this] { Apply(); });
      return true;
    }
    // Esc in an empty box is not taken, so it goes on to its usual handling.
    if (key->key() == Qt::Key_Escape && !FEdit->text().isEmpty()) {
      RunGuarded([this] { SetText(QString()); });
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Esc and Enter stay with a box that uses them (not the window's buttons).
    auto* key = static_cast<QKeyEvent*>(event);
    // The same keys as in the KeyPress branch: accepting the override makes Qt deliver them as key
    // presses instead of shortcuts.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
        (key->key() == Qt::Key_Escape && !FEdit->text().isEmpty())) {
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Filtering combos

bool HasIncrementalFiltering(const QComboBox* combo) {
  // An editable QComboBox gets a completer with inline completion by default, so such a combo
  // fails this test until its completer is set up for a popup with "contains" matching.
  const QCompleter* completer = combo && combo->isEditable() ? combo->completer() : nullptr;
  return completer && completer->completionMode() == QCompleter::PopupCompletion &&
         completer->filterMode() == Qt::MatchContains;
}

// Needs an editable combo with a completer, which Attach checks first. The combo owns the helper
// as its child, and that is how Find gets at it.
TAppSearchCombo::TAppSearchCombo(QComboBox* combo) : QObject(combo), FCombo(combo) {
  QCompleter* completer = combo->completer();
  completer->popup()->installEventFilter(this);
  // After the completer has filtered its list for the new text.
  connect(combo->lineEdit(), &QLineEdit::textEdited, this,
          [this] { QueueCall(this, [this] { SelectFirst(false); }); });
}

TAppSearchCombo* TAppSearchCombo::Find(const QComboBox* combo) {
  if (!combo)
    return nullptr;
  return combo->findChild<TAppSearchCombo*>(QString(), Qt::FindDirectChildrenOnly);
}

TAppSearchCombo* TAppSearchCombo::Attach(QComboBox* combo) {
  if (!HasIncrementalFiltering(combo))
    return nullptr;
  if (TAppSearchCombo* known = Find(combo))
    return known;
  return new TAppSearchCombo(combo);
}

void TAppSearchCombo::AttachAll(QWidget* window) {
  if (!window)
    return;
  for (QComboBox* combo : WindowWidgets<QComboBox>(window))
    Attach(combo);
}

bool TAppSearchCombo::SelectFirst(bool onEnter) {
  QCompleter* completer = FCombo->completer();
  if (!completer)
    return false;
  QAbstractItemView* popup = completer->popup();
  QAbstractItemModel* filtered = completer->completionModel();
  if (!popup || !popup->isVisible() || FCombo->lineEdit()->text().isEmpty() || !filtered ||
      filtered->rowCount() == 0)
    return false;
  // On Enter an entry the user has already moved to is kept; after typing the highlight returns to
  // the first entry.
  if (onEnter && popup->currentIndex().isValid())
    return false;
  const QModelIndex first = filtered->index(0, completer->completionColumn());
  if (popup->currentIndex() == first)
    return true;
  // Quietly: the completer would otherwise write the entry into the box.
  const bool blocked = popup->selectionModel()->blockSignals(true);
  popup->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
  popup->selectionModel()->blockSignals(blocked);
  // With its signals blocked the selection model does not tell the view of the change, so the
  // popup is repainted by hand.
  popup->viewport()->update();
  return true;
}

int TAppSearchCombo::HighlightedIndex() const {
  QCompleter* completer = FCombo->completer();
  if (!completer || !completer->popup())
    return -1;
  const QModelIndex current = completer->popup()->currentIndex();
  auto* proxy = qobject_cast<QAbstractProxyModel*>(completer->completionModel());
  if (!current.isValid() || !proxy)
    return -1;
  // Rows of the popup count only the matching entries: when just item 7 matches, popup row 0 maps
  // back to 7.
  return proxy->mapToSource(current).row();
}

bool TAppSearchCombo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Event filters installed later run first, so the highlight is set before the completer sees
    // Enter. The key is not consumed, and the completer goes on to pick that entry.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
      RunGuarded([this] { SelectFirst(true); });
  } else if (event->type() == QEvent::Show) {
    QueueCall(this, [this] { SelectFirst(false); });
  }
  return QObject::eventFilter(watched, event);
}
