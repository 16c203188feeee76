#pragma once
// Window fitting: every top-level window is sized to its content when it is
// shown and after the window scale changed, without any call from the
// window: it grows to what its layout needs, shrinks to the content height
// when nothing in it can use more height, never leaves the work area, and
// grows again when its content outgrows it later (on the layout requests of
// Qt). Before that the controls get their needed sizes: check boxes and
// buttons the width of their captions, wrapping labels a sensible width,
// grids the height of three rows.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QLayout;
class QWidget;
class TAppLayoutControl;

// Scaled constants of the 100 % design.
inline constexpr int FitCheckBoxExtra = 30;
inline constexpr int FitWrapLabelMinWidth = 300;
inline constexpr int FitWrapLabelMaxWidth = 600;
inline constexpr int FitGridRows = 3;

// The companion of a fitted window (found by class among its children).
class TAppFormFitMarker : public QObject {
  Q_OBJECT
public:
  static TAppFormFitMarker* Find(const QWidget* form);
  static TAppFormFitMarker* Attach(QWidget* form);

  int MinClientWidth = 0;
  int MinClientHeight = 0;
  // The content size recorded after the last refit on a layout request.
  QSize GrownContent;
  // The window is held at its fitted size (see TAppFormFit::Hold).
  bool Held = false;
  // The window frame the last fitting counted with (an estimate until the
  // window system framed the window): a different frame reported later
  // fits the window again.
  QMargins FittedFrame;
  // MinClient plus the window's frame.
  QSize MinWindowSize() const;
  // Records the content minimum and makes it the window's minimum size
  // (within the work area).
  void SetMinimum(const QSize& client);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit TAppFormFitMarker(QWidget* form);
  void CheckFrame();
  QPointer<QWidget> FForm;
  bool FQueued = false;
  bool FFrameQueued = false;
};

class TAppFormFit {
public:
  // Puts the shown-window fitting into the show steps (once per process).
  static void Install();

  static void Fit(QWidget* form);
  // A fitted window whose content cannot use more room than it got is held
  // at that size (its least and largest size alike): a window manager draws
  // no resize handle along the bottom of a window that cannot be resized, a
  // strip that reads as an empty status bar. A window with a list or a memo
  // stays sizeable. Every later fitting lets go of the size and holds it
  // again.
  static void Hold(QWidget* form);
  static void LayoutAllTabs(QWidget* form);
  // The smallest client size that shows the whole content; (0, 0) when it
  // cannot be measured.
  static QSize ContentMinimum(QWidget* form);
  static void QueueFit(QWidget* form);
  static TAppLayoutControl* FindLayout(const QWidget* form);
  static QSize MinimumWindowSize(const QWidget* form);
  static bool HasStretchableContent(const QWidget* control);
  static bool IsSizeable(const QWidget* form);
  static bool IsDialogWindow(const QWidget* control);

  // The work area of the screen the window is on (or nearest to).
  static QRect WorkArea(const QWidget* form);
  // The client size of the widget that holds the content.
  static QSize HolderClientSize(const QWidget* form, const QWidget* holder);
  // How far the content exceeds the window's client area.
  static QSize ContentOverflow(QWidget* form);
  // The minimum width of a wrapping label whose design width is
  // `originalWidth`, at `scale` percent.
  static int WrappingLabelWidth(int originalWidth, int scale);
  // Clamps a rectangle into an area.
  static QRect ClampInto(const QRect& rect, const QRect& area);
  // The control measures alone (check boxes, buttons, labels, grids).
  static void MeasureControls(QWidget* form);
  // The rows of a docked tab window that may wrap.
  static void WrapPlainRows(QWidget* form);
};
