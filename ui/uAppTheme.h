#pragma once
// Appearance: starts the window services of the framework and gives the
// program a light and a dark appearance (Fusion style with two palettes,
// matching hint colours) and the text colours windows use for information,
// success, warning and error texts. The mode ("follow the system", light,
// dark) is stored per user as "TrybWygladu".

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QWidget;
class TSystemColorScheme;

enum TAppThemeMode { tmSystem, tmLight, tmDark };

// Starts the window services (scale, label copy, mouse wheel, ...) and, at
// its first call, the style, the Polish texts of Qt, the stored mode and the
// watcher of the desktop's colour scheme. Safe to call any number of times;
// every window calls it before it builds itself.
void InitializeAppearance();

TAppThemeMode ThemeMode();
// Stores the mode, applies the appearance it gives and, with `save`, writes
// "TrybWygladu". Listeners are called when the appearance or the mode changed.
void SetThemeMode(TAppThemeMode mode, bool save);

// The effective appearance is dark.
bool IsDarkTheme();
bool IsDarkThemeMode(TAppThemeMode mode);
// Puts the light or the dark appearance in place and calls the listeners.
void ApplyTheme(bool dark);

QString ThemeModeCaption(TAppThemeMode mode);
QStringList ThemeModeItems();
void FillThemeModeItems(QComboBox* combo);

QColor InfoTextColor();
QColor SuccessTextColor();
QColor WarningTextColor();
QColor ErrorTextColor();
QColor HintTextColor();
QColor HintBackColor();
// A label's text in a colour of its own, the rest of its palette kept.
void SetTextColour(QWidget* widget, const QColor& colour);

QPalette LightPalette();
QPalette DarkPalette();

// Theme listeners: called after the appearance or the mode changed.
void AddThemeListener(QObject* owner, std::function<void()> listener);
void RemoveThemeListener(QObject* owner);

// "TrybWygladu": a stored value outside 0..2, a missing one or a failure
// reads as tmSystem.
TAppThemeMode ReadThemeMode();
void WriteThemeMode(TAppThemeMode mode);

// The source of the desktop's colour scheme; the first InitializeAppearance
// puts the desktop portal's in place unless one was set. Null puts the
// portal's back. The source is owned by the application object.
void SetSystemColorScheme(std::unique_ptr<TSystemColorScheme> source);
TSystemColorScheme* SystemColorScheme();
// The desktop asks for a dark appearance (false without a source).
bool SystemUsesDarkTheme();

// Loads and installs Qt's own Polish texts (qtbase_pl.qm) once; true when
// they are in place.
bool LoadQtTranslations();
