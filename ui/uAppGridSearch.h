#pragma once
// Quick search: one search box filtering one or more lists to the rows that
// hold the typed text in a visible column, 300 ms after the last key; and
// type-to-search in filtering combos, whose first matching entry is
// highlighted so that Enter picks it.

#include "uAppGrid.h"
#include "uAppLayout.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QComboBox;

class TAppGridSearch : public QObject {
  Q_OBJECT
public:
  // Raises EArgumentNilException without a group. The search box belongs to
  // `owner`'s widget tree through the group.
  TAppGridSearch(QObject* owner, TAppLayoutGroup* group, const std::vector<TAppGridView*>& views, int width);
  ~TAppGridSearch() override;

  QLineEdit* Edit() const { return FEdit.data(); }
  // The box's text without leading and trailing blanks.
  QString Text() const;
  // Sets the text and applies it at once.
  void SetText(const QString& text);
  void AddView(TAppGridView* view);
  void Apply();
  bool TimerActive() const { return FTimer->isActive(); }

  static TAppGridSearch* Find(QObject* owner);
  // The search that filters the view (searched among the objects of the
  // view's window); null when none does.
  static TAppGridSearch* ForView(const TAppGridView* view);
  bool HasView(const TAppGridView* view) const;
  static QString HintText();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QLineEdit> FEdit;
  // The box the filter watches, compared without a cast: null once it goes.
  QObject* FWatched = nullptr;
  std::vector<QPointer<TAppGridView>> FViews;
  QTimer* FTimer;
};

// The combo filters its drop-down list while the user types (entries
// holding the typed text), as TAppFilterCombo does.
bool HasIncrementalFiltering(const QComboBox* combo);

class TAppSearchCombo : public QObject {
  Q_OBJECT
public:
  // Only for a combo with incremental filtering; attaching twice changes nothing.
  static TAppSearchCombo* Attach(QComboBox* combo);
  // Attach for every combo among the window's own widgets.
  static void AttachAll(QWidget* window);
  static TAppSearchCombo* Find(const QComboBox* combo);

  // Highlights the first filtered entry; with `onEnter` not when the
  // highlighted entry is already one of them. True when it highlighted one.
  bool SelectFirst(bool onEnter);
  // The combo's item highlighted in the drop-down, -1 for none.
  int HighlightedIndex() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit TAppSearchCombo(QComboBox* combo);
  QComboBox* FCombo;
};
