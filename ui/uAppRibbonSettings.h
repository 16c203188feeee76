#pragma once
// The appearance buttons of the ribbon: the groups "Wygląd" (follow the
// system, light, dark) and "Wielkość okien" (100%, 125%, 150%). A click
// applies the choice at once to every window and stores it; the buttons
// follow changes made elsewhere (login window, settings, the desktop).

#include "uAppTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAction;
class TAppRibbon;
class TAppRibbonGroup;
class TAppRibbonTab;

class TAppRibbonSettings : public QObject {
  Q_OBJECT
public:
  // Builds the two groups on the tab; the object is owned by the ribbon.
  // Raises EArgumentNilException without a ribbon or a tab.
  static TAppRibbonSettings* Attach(TAppRibbon* ribbon, TAppRibbonTab* tab);
  ~TAppRibbonSettings() override;

  TAppRibbonGroup* ThemeBar() const { return FThemeBar; }
  TAppRibbonGroup* ScaleBar() const { return FScaleBar; }

  // Checks every button from the current mode and scale.
  void Sync();
  // Applies and stores a mode other than the current one (0..2).
  void SelectTheme(int index);
  // Applies and stores a scale other than the current one; false for a
  // percent outside the scale table.
  bool SelectScale(int percent);

  QAction* ThemeButton(TAppThemeMode mode) const;
  QAction* ScaleButton(int index) const;
  int ScaleButtonCount() const;

  // Told "Wygląd: <mode>" or "Wielkość okien: <percent>" after a change.
  std::function<void(const QString&)> OnChanged;

private:
  explicit TAppRibbonSettings(TAppRibbon* ribbon);

  QPointer<TAppRibbonGroup> FThemeBar;
  QPointer<TAppRibbonGroup> FScaleBar;
  std::array<QPointer<QAction>, 3> FThemeButtons;
  // Buttons freed elsewhere drop out.
  mutable std::vector<QPointer<QAction>> FScaleButtons;
  void Purge() const;
  bool FUpdating = false;
};
