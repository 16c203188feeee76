#pragma once
// Multi-select filters and check lists: TAppCheckFilter is a drop-down of
// check boxes placed in a filter row, all entries ticked at the start;
// TAppCheckList turns a list into rows with a tick column that the user
// toggles by click, double click or Space.

#include "uAppGrid.h"
#include "uAppLayout.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>

#include <functional>

// A combo whose drop-down entries carry check boxes; the box shows the ticked
// entries joined by ", ", or the empty text when none is ticked.
class TAppCheckCombo : public QComboBox {
  Q_OBJECT
public:
  explicit TAppCheckCombo(QWidget* parent = nullptr);
  void SetItems(const QStringList& items, bool checked);
  int Count() const { return count(); }
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
  QString EmptyText = QStringLiteral("brak - pusta lista");
  QString Text() const;

Q_SIGNALS:
  // A tick changed (by the user or by the program).
  void CheckedChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QStandardItemModel* FModel;
};

class TAppCheckFilter : public QObject {
  Q_OBJECT
public:
  // Raises EArgumentNilException without a group.
  TAppCheckFilter(QObject* owner, TAppLayoutGroup* group, const QString& caption, const QStringList& items,
                  int width);

  TAppCheckCombo* Combo() const { return FCombo; }
  int Count() const;
  bool Checked(int index) const;
  int CheckedCount() const;
  bool AllChecked() const { return CheckedCount() == Count(); }
  void SetChecked(int index, bool value);
  void SetAll(bool value);
  std::function<void(TAppCheckFilter*)> OnChange;

private:
  void Changed();
  QPointer<TAppCheckCombo> FCombo;
  int FUpdating = 0;
};

using TAppCheckListChange = std::function<void(int index, bool checked)>;

// The companion of a configured check list; its presence marks the view.
class TAppCheckListHandler : public QObject {
  Q_OBJECT
public:
  explicit TAppCheckListHandler(TAppGridView* view);
  static TAppCheckListHandler* Find(const TAppGridView* view);
  TAppCheckListChange OnChange;

private:
  TAppGridView* FView;
  std::function<bool(int, int)> FPreviousCellClick;
  std::function<bool(int, int)> FPreviousCellDblClick;
  std::function<bool(QKeyEvent*)> FPreviousKeyDown;
};

namespace TAppCheckList {
void Configure(TAppGridView* view, const QString& caption);
void SetItems(TAppGridView* view, const QStringList& items);
int Count(const TAppGridView* view);
bool IsChecked(const TAppGridView* view, int index);
// Writes the tick without calling the change callback.
void SetChecked(TAppGridView* view, int index, bool value);
// Flips a row as the user does; true when it did.
bool Toggle(TAppGridView* view, int index);
// Raises EInvalidOperation for a view that was not configured.
void SetOnChange(TAppGridView* view, TAppCheckListChange change);
void SetEnabled(TAppGridView* view, bool value);
bool IsEnabled(const TAppGridView* view);
QString CheckHint();
} // namespace TAppCheckList
