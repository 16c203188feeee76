#pragma once
// The base of every window built in code: a header with logo, title and
// subtitle, a body of groups and fields inside a scroll box, and a footer
// with the status line and the footer buttons. A descendant fills Body()
// (and, for buttons, the footer) with the builders below, all with sizes
// of the 100 % design, and reports results through SetStatus.
//
// The window reaches the current window scale in AfterConstruction(); a
// window whose descendant does not call it gets the scale at its first
// showing (C++ offers no step after the most derived constructor).

#include "uAppEditors.h"
#include "uAppGrid.h"
#include "uAppIcons.h"
#include "uAppLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;

// Sizes of the 100 % design.
inline constexpr int CodeFormClientWidth = 640;
inline constexpr int CodeFormClientHeight = 480;
inline constexpr int CodeFormLogoSize = 52;
inline constexpr int CodeFormTitlePointSize = 18;
inline constexpr int CodeFormButtonHeight = 32;
inline constexpr int CodeFormButtonPadding = 56;
inline constexpr int CodeFormFooterButtonWidth = 120;
inline constexpr int CodeFormDateWidth = 120;
inline constexpr int CodeFormSummaryWidth = 120;
inline constexpr int CodeFormSummaryHeight = 21;
inline constexpr int CodeFormGlyphSize = 16;

// Properties every footer button carries: its modal result and whether a
// click handler was given (the tab host hides cancelling buttons without one).
inline constexpr const char* CodeFormModalResultProperty = "modalResult";
inline constexpr const char* CodeFormHasClickProperty = "hasClickHandler";

// The hint of a status line: the text, wrapped by the tool tip when it is long.
QString StatusToolTip(const QString& text);

class TAppCodeForm : public QDialog {
  Q_OBJECT
public:
  TAppCodeForm(QWidget* owner, const QString& title, const QString& subtitle);
  ~TAppCodeForm() override;

  // Brings the window to the current window scale (once; later calls do
  // nothing because the window then carries its scale).
  void AfterConstruction();

  TAppLayoutControl* Layout() const { return FLayout; }
  TAppLayoutGroup* Header() const { return FHeader; }
  TAppLayoutGroup* Body() const { return FBody; }
  TAppLayoutGroup* Footer() const { return FFooter; }
  QLabel* Logo() const { return FLogo; }
  TAppLabel* TitleText() const { return FTitle; }
  TAppLabel* SubtitleText() const { return FSubtitle; }
  TAppLabel* StatusLabel() const { return FStatus; }
  QString StatusText() const;
  bool StatusIsError() const { return FStatusIsError; }
  // The status is a warning (an incomplete list, say): neither an error nor
  // a plain result, shown in the warning colour.
  bool StatusIsWarning() const { return FStatusIsWarning; }
  bool IsFooterCompact() const { return FCompactFooter; }

  // Called after the appearance changed: info labels and the status line
  // take the colours of the new appearance.
  virtual void ThemeChanged();
  // The control focused when the window is shown; none in the base.
  virtual QWidget* InitialFocusControl();

  // Grows the window to its content, never beyond the work area, and moves
  // it back into the work area; true when the size changed.
  bool FitToContent();
  // Focuses a control that exists, is shown, enabled and takes the focus.
  static bool FocusControl(QWidget* control);
  // The focus the window opens with: InitialFocusControl, else the first
  // field in reading order, else the first control that takes the focus.
  bool FocusFirstControl();

  // Builders.
  TAppLayoutGroup* AddGroup(TAppLayoutGroup* parent, const QString& caption, TAppLayoutDirection direction);
  TAppLayoutGroup* AddPanel(TAppLayoutGroup* parent, TAppLayoutDirection direction);
  TAppLayoutItem* AddItem(TAppLayoutGroup* parent, QWidget* control, const QString& caption,
                          TAppLayoutAlignHorz alignHorz);
  QLineEdit* AddText(TAppLayoutGroup* parent, const QString& caption, int maxLength, int width);
  QPlainTextEdit* AddMemo(TAppLayoutGroup* parent, const QString& caption, int height);
  TAppDateEdit* AddDate(TAppLayoutGroup* parent, const QString& caption);
  TAppNumberEdit* AddNumber(TAppLayoutGroup* parent, const QString& caption, int decimals, int width);
  QComboBox* AddCombo(TAppLayoutGroup* parent, const QString& caption, const QStringList& items, int width);
  TAppFilterCombo* AddSearchCombo(TAppLayoutGroup* parent, const QString& caption, const QStringList& items,
                                  int width);
  QCheckBox* AddCheck(TAppLayoutGroup* parent, const QString& caption);
  TAppLabel* AddLabel(TAppLayoutGroup* parent, const QString& text, bool info);
  TAppLabel* AddSummaryLabel(TAppLayoutGroup* parent);
  QPushButton* AddButton(TAppLayoutGroup* parent, const QString& caption, TAppIcon icon,
                         std::function<void()> onClick, int width);
  QPushButton* AddFooterButton(const QString& caption, TAppIcon icon, std::function<void()> onClick,
                               int modalResult);

  // The width AddButton gives a caption when no width is passed.
  int ButtonWidthFor(const QString& caption) const;

  void SetControlVisible(QWidget* control, bool visible);
  void SetControlEnabled(QWidget* control, bool enabled);

  void SetStatus(const QString& text, bool isError);
  void SetWarning(const QString& text);
  // An error about one field: it goes when the user changes that field (or
  // with the next status).
  void SetFieldError(QWidget* field, const QString& text);
  // The error on the status line is about this field (the focused one after
  // a check, say): it goes when the user changes it.
  void TieStatusToField(QWidget* field);

  // Every number and date edit takes what was typed into it; one that
  // refuses gets the focus (its tab shown) and its message goes to the status
  // line. The footer buttons that take the values call this before their
  // handler; false stops the command.
  bool CommitEdits();
  // Shows the control's tab page and focuses it.
  static bool RevealControl(QWidget* control);

  // An editor window asks before Esc or the close box drop changes the user
  // made since the window was shown (or since KeepValues).
  void SetAskBeforeDiscard(bool ask) { FAskBeforeDiscard = ask; }
  bool AsksBeforeDiscard() const { return FAskBeforeDiscard; }
  // Compares the values of the editors the builders made (AddText to
  // AddCheck) and of the widgets a window adds itself: a picked label, a list
  // whose records it edits, an editor made another way.
  void TrackEdited(QWidget* widget);
  bool HasUnsavedChanges() const;
  // The values shown now count as saved.
  void KeepValues();

  void CompactFooter(bool compact);
  void UpdateFooter();
  void SetTitle(const QString& title, const QString& subtitle);

  // The close box and Esc do nothing while the window sits in a tab.
  void reject() override;

  // ---- Grid routines (uAppCodeFormGrid.cpp) ----
  // Columns are addressed by their logical number (the order of adding).
  // A grid filling the row, its view prepared; the grid and the groups above
  // it take the free height.
  TAppGrid* AddGrid(TAppLayoutGroup* parent, TAppGridView*& view, int height);
  static void PrepareGridView(TAppGridView* view);
  static int AddGridColumn(TAppGridView* view, const QString& caption, TAppValueType type, int width,
                           bool hidden);
  static void SetGridColumnFormat(TAppGridView* view, int column, const QString& displayFormat);
  // A text column whose values tell the rows apart (a card number, a code):
  // they stay whole where the list is short of room.
  static int AddGridIdentifyingColumn(TAppGridView* view, const QString& caption, int width);
  // A text column whose values wrap onto further lines, the rows as high as
  // their texts, instead of being cut where the column is narrow.
  static int AddGridWrappedColumn(TAppGridView* view, const QString& caption, int width);
  static int AddGridDateColumn(TAppGridView* view, const QString& caption, int width);
  static int AddGridDateTimeColumn(TAppGridView* view, const QString& caption, int width);
  static void SetGridRowCount(TAppGridView* view, int count);
  static int GridRowCount(const TAppGridView* view);
  static void SetGridValue(TAppGridView* view, int row, int column, const QVariant& value);
  static QVariant GetGridValue(const TAppGridView* view, int row, int column);
  // A null date (no date) leaves the cell null.
  static void SetGridDate(TAppGridView* view, int row, int column, const QDate& date);
  static void SetGridDate(TAppGridView* view, int row, int column, const QDateTime& date);
  // The record of the focused data row; -1 for none or a group row.
  static int FocusedGridRow(TAppGridView* view);
  // The focused data row's value in `column` as an integer; 0 for no focused
  // data row, an empty cell or one that is not a whole number.
  static int FocusedGridId(TAppGridView* view, int column);
  static bool SelectGridRowById(TAppGridView* view, long long id, int column);
  static void AddRemarksColumns(TAppGridView* view, int kindWidth);
  static void FillRemarksGrid(TAppGridView* view, const QStringList& kinds, const QStringList& texts);
  // ---- end of grid routines ----

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab follow the order in which the screen reads.
  bool focusNextPrevChild(bool next) override;
  // A window in a tab closes through its tab: there is nothing to reject.
  void closeEvent(QCloseEvent* event) override;

private:
  // False when the user chose to keep editing.
  bool MayDiscard();
  // After a command the focus stands on a shown, enabled control: the stop
  // after the command's button when the command took the focus away.
  void KeepFocusAfter(QWidget* button);
  void UntieStatus();
  void ShowStatus(const QString& text, bool isError, bool isWarning);

  template <class T> T* PlaceCombo(T* combo, TAppLayoutGroup* parent, const QString& caption,
                                   const QStringList& items, int width);

  TAppLayoutControl* FLayout = nullptr;
  TAppLayoutGroup* FHeader = nullptr;
  TAppLayoutGroup* FBody = nullptr;
  TAppLayoutGroup* FFooter = nullptr;
  QLabel* FLogo = nullptr;
  TAppLabel* FTitle = nullptr;
  TAppLabel* FSubtitle = nullptr;
  TAppLabel* FStatus = nullptr;
  bool FStatusIsError = false;
  bool FStatusIsWarning = false;
  bool FCompactFooter = false;
  std::vector<QPointer<TAppLabel>> FInfoLabels;
  bool FAskBeforeDiscard = false;
  bool FValuesKept = false;
  struct TEditedValue {
    QPointer<QWidget> Widget;
    QStringList Kept;
  };
  std::vector<TEditedValue> FEdited;
  std::vector<QMetaObject::Connection> FStatusTies;
};

// The question before changes are dropped; tests answer it.
QString DiscardChangesQuestion();

// Set while tabbed windows are on: shows the status of a window in a tab.
extern std::function<void(TAppCodeForm*)> CodeFormStatusHook;
