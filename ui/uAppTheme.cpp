/*
 * Keeps the chosen appearance mode and the light or dark result it led to in file-wide state, and
 * turns that result into Qt palettes and text colours. InitializeAppearance sets the style, reads
 * the stored mode, makes sure a source of the desktop's scheme exists and applies the outcome.
 * Later changes arrive through SetThemeMode or the source's signal; both go to ApplyTheme when
 * light and dark swap. It sets the flag first, then the palettes, then calls the listeners. Text
 * and hint colours read the flag at each call, so windows must fetch them again after a change.
 */
#include "uAppTheme.h"

#include "uAppColorScheme.h"
#include "uAppFormFit.h"
#include "uAppGridGrouping.h"
#include "uAppLabelCopy.h"
#include "uAppMouseWheel.h"
#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppStyle.h"
#include "uAppWindowServices.h"
#include "uAppWindowState.h"

#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>

namespace {

const QString ModeValueName = QStringLiteral("TrybWygladu");

TAppThemeMode gMode = tmSystem;
// The value last given to ApplyTheme, kept beside gMode because tmSystem alone does not tell light
// from dark.
bool gDark = false;
bool gStyleCreated = false;
// Becomes null by itself when the source is deleted, so readers test it before use.
QPointer<TSystemColorScheme> gScheme;

TAppListeners& ThemeListeners() {
  static TAppListeners listeners;
  return listeners;
}

QColor Pick(const char* light, const char* dark) { return QColor(QLatin1String(gDark ? dark : light)); }

// An explicit light or dark choice outranks the desktop. The comparison with gDark spares the
// listeners a signal that leaves the result as it was.
void SystemSchemeChanged() {
  if (gMode != tmSystem)
    return;
  const bool dark = SystemUsesDarkTheme();
  if (dark != gDark)
    ApplyTheme(dark);
}

// Tooltips keep a palette apart from the application's, so they need their own update. gDark must
// already hold the new value, since the hint colours are picked from it.
void ApplyHintColours() {
  QPalette hint = QToolTip::palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    hint.setColor(group, QPalette::ToolTipBase, HintBackColor());
    hint.setColor(group, QPalette::ToolTipText, HintTextColor());
    hint.setColor(group, QPalette::Window, HintBackColor());
    hint.setColor(group, QPalette::WindowText, HintTextColor());
  }
  QToolTip::setPalette(hint);
}

} // namespace

void InitializeAppearance() {
  InitializeWindowScale();
  StartLabelCopy();
  TAppGridGrouping::Initialize();
  StartMouseWheelRouting();
  // The fitting and placement hooks are put in place once; tests set and
  // clear them around each case.
  static bool hooksStarted = false;
  if (!hooksStarted) {
    hooksStarted = true;
    TAppFormFit::Install();
    TAppWindowState::Initialize();
  }
  // Without a QApplication the flag stays false, so a later call, made once one exists, still does
  // the part below.
  if (gStyleCreated || !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return;
  // Must be set before ApplyTheme, which leaves the application palette alone while this is false.
  gStyleCreated = true;
  LoadQtTranslations();
  QApplication::setStyle(new TAppStyle);
  gMode = ReadThemeMode();
  // The source has to exist before the mode is resolved: without one, tmSystem would come out
  // light.
  if (!gScheme)
    SetSystemColorScheme(nullptr);
  ApplyTheme(IsDarkThemeMode(gMode));
}

TAppThemeMode ThemeMode() { return gMode; }

void SetThemeMode(TAppThemeMode mode, bool save) {
  const TAppThemeMode old = gMode;
  // Set before any notification, so that listeners asking ThemeMode() get the new mode. Going from
  // tmSystem on a dark desktop to tmDark keeps dark true and takes the notify-only branch.
  gMode = mode;
  const bool dark = IsDarkThemeMode(mode);
  if (dark != gDark)
    ApplyTheme(dark);
  else if (mode != old)
    // Captions and buttons follow the mode even when the colours stay.
    ThemeListeners().Notify();
  if (save)
    WriteThemeMode(mode);
}

bool IsDarkTheme() { return gDark; }

bool IsDarkThemeMode(TAppThemeMode mode) {
  switch (mode) {
  case tmLight: return false;
  case tmDark: return true;
  case tmSystem: break;
  }
  return SystemUsesDarkTheme();
}

// Leaves gMode untouched. Listeners come last so that they find the flag and palettes already
// changed.
void ApplyTheme(bool dark) {
  gDark = dark;
  if (gStyleCreated)
    QApplication::setPalette(dark ? DarkPalette() : LightPalette());
  ApplyHintColours();
  ThemeListeners().Notify();
}

QString ThemeModeCaption(TAppThemeMode mode) {
  switch (mode) {
  case tmSystem: return QStringLiteral("Jak w systemie");
  case tmLight: return QStringLiteral("Jasny");
  case tmDark: return QStringLiteral("Ciemny");
  }
  return QString();
}

QStringList ThemeModeItems() {
  // Same order as the enum values 0, 1, 2, so an item's index equals its mode.
  return {ThemeModeCaption(tmSystem), ThemeModeCaption(tmLight), ThemeModeCaption(tmDark)};
}

void FillThemeModeItems(QComboBox* combo) {
  if (!combo)
    return;
  combo->clear();
  combo->addItems(ThemeModeItems());
}

QColor InfoTextColor() { return Pick("#202020", "#E6E6E6"); }
QColor SuccessTextColor() { return Pick("#039C23", "#6CCB5F"); }
QColor WarningTextColor() { return Pick("#8A5300", "#FCE100"); }
QColor ErrorTextColor() { return Pick("#D11C1C", "#FF6B6B"); }

QColor HintTextColor() {
  return gDark ? QColor(0xF2, 0xF2, 0xF2) : LightPalette().color(QPalette::ToolTipText);
}

QColor HintBackColor() {
  return gDark ? QColor(0x38, 0x38, 0x38) : LightPalette().color(QPalette::ToolTipBase);
}

// Sets the colour for all colour groups, so a disabled widget shows it too. The widget must not be
// null.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QPalette LightPalette() {
  static const QPalette palette = [] {
    // This style object serves just to supply its palette and is freed at once; the palette is
    // computed on the first call and reused.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
  }();
  return palette;
}

QPalette DarkPalette() {
  QPalette p;
  // Active and inactive share a colour, so a window losing focus looks the same: Highlight stays
  // #1F6FC5 and turns #3A3A3A when disabled.
  const auto set = [&p](QPalette::ColorRole role, const char* normal, const char* disabled) {
    p.setColor(QPalette::Active, role, QColor(QLatin1String(normal)));
    p.setColor(QPalette::Inactive, role, QColor(QLatin1String(normal)));
    p.setColor(QPalette::Disabled, role, QColor(QLatin1String(disabled)));
  };
  set(QPalette::Window, "#2B2B2B", "#2B2B2B");
  set(QPalette::WindowText, "#E6E6E6", "#7A7A7A");
  set(QPalette::Base, "#1F1F1F", "#262626");
  set(QPalette::AlternateBase, "#272727", "#272727");
  set(QPalette::ToolTipBase, "#383838", "#383838");
  set(QPalette::ToolTipText, "#F2F2F2", "#F2F2F2");
  set(QPalette::PlaceholderText, "#8C8C8C", "#6A6A6A");
  set(QPalette::Text, "#E6E6E6", "#7A7A7A");
  set(QPalette::Button, "#383838", "#303030");
  set(QPalette::ButtonText, "#E6E6E6", "#7A7A7A");
  set(QPalette::BrightText, "#FF6B6B", "#FF6B6B");
  set(QPalette::Light, "#4D4D4D", "#3D3D3D");
  set(QPalette::Midlight, "#424242", "#363636");
  set(QPalette::Mid, "#2F2F2F", "#2A2A2A");
  set(QPalette::Dark, "#1A1A1A", "#1A1A1A");
  set(QPalette::Shadow, "#0A0A0A", "#0A0A0A");
  set(QPalette::Highlight, "#1F6FC5", "#3A3A3A");
  set(QPalette::HighlightedText, "#FFFFFF", "#9A9A9A");
  set(QPalette::Link, "#5AA9F5", "#5A7FA5");
  set(QPalette::LinkVisited, "#B48EE8", "#7F6A9E");
  return p;
}

void AddThemeListener(QObject* owner, std::function<void()> listener) {
  ThemeListeners().Add(owner, std::move(listener));
}

void RemoveThemeListener(QObject* owner) { ThemeListeners().Remove(owner); }

TAppThemeMode ReadThemeMode() {
  try {
    const QString key = QString::fromLatin1(AppSettings::ProgramRoot);
    if (!AppSettings::ValueExists(key, ModeValueName))
      return tmSystem;
    const int value = AppSettings::ReadInteger(key, ModeValueName, 0);
    // The range check precedes the cast: 2 gives tmDark, 3 or -1 gives tmSystem.
    return value < 0 || value > 2 ? tmSystem : static_cast<TAppThemeMode>(value);
  } catch (...) {
    return tmSystem;
  }
}

void WriteThemeMode(TAppThemeMode mode) {
  // The enum's number is what gets stored, so reordering TAppThemeMode would change the meaning of
  // saved values.
  AppSettings::WriteInteger(QString::fromLatin1(AppSettings::ProgramRoot), ModeValueName,
                            static_cast<int>(mode));
}

// Replaces the source without applying its preference; the theme follows at its next Changed
// signal or an explicit call.
void SetSystemColorScheme(std::unique_ptr<TSystemColorScheme> source) {
  delete gScheme.data();
  if (!source)
    source = std::make_unique<TPortalColorScheme>();
  gScheme = source.release();
  if (QCoreApplication* app = QCoreApplication::instance()) {
    gScheme->setParent(app);
    // The static registers the routine once however often sources are swapped; the routine reads
    // gScheme when it runs, so it deletes the current one.
    static const bool cleanup = [] {
      // Its bus connection goes while the application object still stands.
      qAddPostRoutine([] { delete gScheme.data(); });
      return true;
    }();
    (void)cleanup;
  }
  // The source is also the context object, so deleting it ends the connection.
  QObject::connect(gScheme.data(), &TSystemColorScheme::Changed, gScheme.data(),
                   Guarded([] { SystemSchemeChanged(); }));
}

TSystemColorScheme* SystemColorScheme() { return gScheme.data(); }

bool SystemUsesDarkTheme() { return gScheme && gScheme->PrefersDark(); }

bool LoadQtTranslations() {
  static bool loaded = false;
  QCoreApplication* app = QCoreApplication::instance();
  // A failed load leaves the flag false, so the next call tries again.
  if (loaded || !app)
    return loaded;
  auto* translator = new QTranslator(app);
  if (translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    loaded = true;
  } else {
    delete translator;
  }
  return loaded;
}
