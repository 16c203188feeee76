/*
 * Puts two groups of checkable buttons, one per theme mode and one per window scale, on a ribbon
 * tab and keeps their check marks equal to the program's current settings. A click goes through
 * SelectTheme or SelectScale, which apply and store a choice that differs from the current one,
 * tell OnChanged and then call Sync. Changes made elsewhere reach Sync through the theme and scale
 * listeners that Attach registers.
 */
#include "uAppRibbonSettings.h"

#include "uAppError.h"
#include "uAppKeyTips.h"
#include "uAppRibbon.h"
#include "uAppScale.h"
#include "uAppWindowServices.h"

#include <QAction>

namespace {

const QString ThemeHint =
    QStringLiteral("Wygląd programu: jak w systemie, jasny lub ciemny - od razu we wszystkich oknach");
const QString ScaleHint =
    QStringLiteral("Wielkość wszystkich okien programu: 100%, 125% lub 150% - od razu we wszystkich oknach");

} // namespace

TAppRibbonSettings::TAppRibbonSettings(TAppRibbon* ribbon) : QObject(ribbon) {
  setObjectName(QStringLiteral("AppRibbonSettings"));
}

TAppRibbonSettings::~TAppRibbonSettings() {
  // Both listeners capture this object as a raw pointer, so they are taken off before it goes.
  RemoveThemeListener(this);
  RemoveScaleListener(this);
}

TAppRibbonSettings* TAppRibbonSettings::Attach(TAppRibbon* ribbon, TAppRibbonTab* tab) {
  if (!ribbon || !tab)
    throw EArgumentNilException(
        QStringLiteral("Ustawienia wyglądu wymagają menedżera pasków i zakładki wstążki."));
  auto* settings = new TAppRibbonSettings(ribbon);

  settings->FThemeBar = tab->AddGroup(QStringLiteral("Wygląd"));
  for (TAppThemeMode mode : {tmSystem, tmLight, tmDark}) {
    const int index = static_cast<int>(mode);
    QAction* button = settings->FThemeBar->AddCheckButton(ThemeModeCaption(mode), ThemeHint, {});
    // The handler lives with the settings object, which may go first.
    QObject::connect(button, &QAction::triggered, settings, Guarded([settings, index] {
                       if (!settings->FUpdating)
                         settings->SelectTheme(index);
                     }));
    button->setData(index);
    // The mode's number picks the letter (0 gives S, 1 J, 2 C) and also the slot in FThemeButtons,
    // so the letters must stay in the order of the modes.
    SetKeyTip(button, QStringLiteral("SJC").mid(index, 1));
    settings->FThemeButtons[static_cast<size_t>(index)] = button;
  }

  settings->FScaleBar = tab->AddGroup(QStringLiteral("Wielkość okien"));
  for (int percent : WindowScaleTable) {
    QAction* button = settings->FScaleBar->AddCheckButton(FormatWindowScale(percent), ScaleHint, {});
    QObject::connect(button, &QAction::triggered, settings, Guarded([settings, percent] {
                       if (!settings->FUpdating)
                         settings->SelectScale(percent);
                     }));
    button->setData(percent);
    // 1, 2 and 3 in the order of the scales.
    SetKeyTip(button, QString::number(settings->FScaleButtons.size() + 1));
    // Appended after the key tip is set, as the tip is the count so far plus one: the first button
    // finds an empty list and gets 1.
    settings->FScaleButtons.emplace_back(button);
  }

  settings->Sync();
  AddThemeListener(settings, [settings] { settings->Sync(); });
  AddScaleListener(settings, [settings] { settings->Sync(); });
  return settings;
}

void TAppRibbonSettings::Sync() {
  const bool was = FUpdating;
  FUpdating = true;
  // Puts the earlier value back on every way out, an exception included; a nested Sync thus leaves
  // the flag set for the outer one.
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FUpdating, was};
  const int mode = static_cast<int>(ThemeMode());
  for (size_t i = 0; i < FThemeButtons.size(); ++i)
    if (QAction* button = FThemeButtons[i])
      button->setChecked(static_cast<int>(i) == mode);
  const int scale = WindowScale();
  for (const QPointer<QAction>& button : FScaleButtons)
    if (button)
      button->setChecked(button->data().toInt() == scale);
}

void TAppRibbonSettings::SelectTheme(int index) {
  if (index >= 0 && index <= 2 && index != static_cast<int>(ThemeMode())) {
    const auto mode = static_cast<TAppThemeMode>(index);
    SetThemeMode(mode, true);
    if (OnChanged)
      OnChanged(QStringLiteral("Wygląd: ") + ThemeModeCaption(mode));
  }
  // Runs even when nothing changed: a click on the button of the current mode has already
  // unchecked it, and this checks it again.
  Sync();
}

bool TAppRibbonSettings::SelectScale(int percent) {
  const bool valid = IsSupportedWindowScale(percent);
  if (valid && percent != WindowScale()) {
    SetWindowScale(percent, true);
    if (OnChanged)
      OnChanged(QStringLiteral("Wielkość okien: ") + FormatWindowScale(percent));
  }
  Sync();
  // True also for the scale already in use, though nothing is then applied or stored.
  return valid;
}

QAction* TAppRibbonSettings::ThemeButton(TAppThemeMode mode) const {
  const int index = static_cast<int>(mode);
  return index >= 0 && index < 3 ? FThemeButtons[static_cast<size_t>(index)].data() : nullptr;
}

void TAppRibbonSettings::Purge() const {
  std::erase_if(FScaleButtons, [](const QPointer<QAction>& button) { return button.isNull(); });
}

int TAppRibbonSettings::ScaleButtonCount() const {
  Purge();
  return static_cast<int>(FScaleButtons.size());
}

QAction* TAppRibbonSettings::ScaleButton(int index) const {
  // ScaleButtonCount purges first, so the index counts the buttons still alive: with the 100%
  // button gone, index 0 is the 125% one.
  return index >= 0 && index < ScaleButtonCount() ? FScaleButtons[static_cast<size_t>(index)].data()
                                                  : nullptr;
}
