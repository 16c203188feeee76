#pragma once
// Stored grid layouts: every list keeps the column order, widths, visibility,
// grouping and sort the user gave it, per user, per window class and per
// column set, under "Listy" in the settings; restored when the window is
// shown, stored when it is destroyed. A header menu hides and shows columns,
// fits their widths and returns to the layout the window was built with.

#include "uAppGrid.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QMenu;

// Bob Jenkins' lookup3 hashlittle over `length` bytes.
std::uint32_t hashlittle(const void* key, std::size_t length, std::uint32_t initval);

// Everything of a view's layout that is stored.
struct TAppGridLayoutState {
  struct TColumn {
    int Visual = 0;
    int Width = 0;
    bool Visible = true;
  };
  std::vector<TColumn> Columns; // by logical column
  std::vector<int> Grouping;
  int SortColumn = -1;
  bool SortDescending = false;
};

namespace TAppGridLayout {
// The column signature: the count, then "|" and each caption in the order of adding.
QString ColumnsText(const TAppGridView* view);
// The eight upper-case hexadecimal digits of the column-set hash.
QString ColumnHash(const TAppGridView* view);
// The window key "Listy\<program>\<window class>".
QString WindowKey(const QWidget* window);
// The settings key of one stored layout.
QString StorageKey(const QString& windowKey, const QString& name);

TAppGridLayoutState Capture(const TAppGridView* view);
// Applies a layout in full or not at all; false when it does not fit the view.
bool Apply(TAppGridView* view, const TAppGridLayoutState& state);
bool Valid(const TAppGridView* view, const TAppGridLayoutState& state);

// Writes the layout with the view's DPI.
void StoreGrid(const TAppGridView* view, const QString& windowKey, const QString& name);
void StoreState(const TAppGridLayoutState& state, int dpi, const QString& windowKey, const QString& name);
// Restores a stored layout; a layout written at another DPI, or one that does
// not fit the view's columns, is deleted and the built layout kept.
bool RestoreGrid(TAppGridView* view, const QString& windowKey, const QString& name);
void DeleteGrid(const QString& windowKey, const QString& name);
// Deletes a stored layout that cannot be applied, and says so in the log.
void DropGrid(const QString& windowKey, const QString& name, const QString& reason);
int ViewDpi(const TAppGridView* view);
bool DpiMatches(const TAppGridView* view, int sourceDpi);

// At every show of a window.
void RestoreLayouts(QWidget* window);
// Back to the layout captured at the first show; true when done.
bool Reset(TAppGridView* view);
// True when the visibility changed; the last visible column stays.
bool SetColumnVisible(TAppGridView* view, int column, bool visible);
// The window's lists in depth-first order.
std::vector<TAppGridView*> WindowViews(QWidget* window);
} // namespace TAppGridLayout

struct TAppGridLayoutEntry {
  QPointer<TAppGridView> View;
  QString Key;
  QString Name;
  QString Columns;
  std::vector<int> Offered;
  TAppGridLayoutState Default;
  TAppGridLayoutState Current; // kept up to date while the view lives
  int CurrentDpi = 96;
  // The view's DPI when Default was captured.
  int DefaultDpi = 96;
  void Capture();
  void Snapshot();
  bool SaveAllowed() const;
};

// One per window: holds the entries and stores them when the window goes.
class TAppGridLayoutSaver : public QObject {
  Q_OBJECT
public:
  explicit TAppGridLayoutSaver(QWidget* window);
  ~TAppGridLayoutSaver() override;

  static TAppGridLayoutSaver* Find(const QWidget* window);
  static TAppGridLayoutSaver* Ensure(QWidget* window);
  TAppGridLayoutEntry* EntryOf(const TAppGridView* view);
  TAppGridLayoutEntry* Add(TAppGridView* view);
  void SaveAll();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Snapshot();
  std::vector<std::unique_ptr<TAppGridLayoutEntry>> FEntries;
  QPointer<QWidget> FWindow;
};

// One per view: the menu of the column headers.
class TAppGridHeaderMenu : public QObject {
  Q_OBJECT
public:
  static TAppGridHeaderMenu* Find(const TAppGridView* view);
  static TAppGridHeaderMenu* Attach(TAppGridView* view);
  // The menu for a column (owned by this component, built anew each time).
  QMenu* Build(int column);
  // The menu of the current cell's column, under its header, as the menu key
  // or Shift+F10 on the list opens it; false where no column is shown.
  bool OpenFromKeyboard();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit TAppGridHeaderMenu(TAppGridView* view);
  TAppGridView* FView;
  QMenu* FMenu = nullptr;
};
