#pragma once
// Window placement: every sizeable top-level window reopens where and as
// large as the user last left it, per user and per window class, without
// code in the windows. Placements live in the per-user settings under
// "Okna\<program>\<window class>"; they are restored at a window's first
// showing, after it was fitted to its content, and saved whenever it is
// hidden and when it is destroyed.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// The companion of a window whose placement step has run (object name
// "AppWindowStateMarker"). A window without `Restored` is never saved.
class TAppWindowStateMarker : public QObject {
  Q_OBJECT
public:
  explicit TAppWindowStateMarker(QWidget* form);

  static TAppWindowStateMarker* Find(const QWidget* form);
  static TAppWindowStateMarker* Ensure(QWidget* form);

  bool Restored = false;
  // The placement key taken when the window still was of its own class.
  QString Key;
};

class TAppWindowState {
public:
  // Puts the restore and save steps into the show and hide steps of the
  // window services; repeated calls change nothing.
  static void Initialize();

  // True when a saved placement was found and applied.
  static bool RestoreWindow(QWidget* form);
  static void SaveWindow(QWidget* form);
  // Sizeable top-level windows other than the message dialog.
  static bool CanRestore(const QWidget* form);
  // "Okna\Wastrix\TfrmUsers".
  static QString PlacementKey(const QWidget* form);
  // The window's class name as the key uses it (without namespaces).
  static QString WindowClassName(const QWidget* form);

  // Whether Ctrl and Shift are both held (the window is then shown fitted);
  // tests replace it.
  static std::function<bool()> BypassHook;
  // The frame the window system draws around the window, as far as known;
  // tests replace it.
  static std::function<QMargins(const QWidget*)> FrameHook;
};

class TAppFormState {
public:
  // "Software\Vid Arividur\<subKey>".
  static QString KeyPath(const QString& subKey);
  // Writes the eight values of the window's normal rectangle.
  static void SavePlacement(const QWidget* form, const QString& key);
  // The saved rectangle fitted into the work area of the monitor that holds
  // its centre, at the window's current scale; false when nothing usable is
  // stored or that monitor no longer exists.
  static bool LoadPlacement(const QWidget* form, const QString& key, QRect& rect, bool& maximized);
};
