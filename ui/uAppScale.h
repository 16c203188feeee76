#pragma once
// Window scale: every window of the program appears at 100 %, 125 % or 150 %
// of its design size, chosen by the user and remembered per user. Windows are
// built at 100 %; each is rescaled from the percent it is at to the current
// one by re-applying the sizes recorded at 100 %, so every path of changes
// ends at the same sizes and fonts. Qt's own device-pixel scaling stays as it
// is underneath.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QWidget;

// The scale table (indexes 0, 1, 2).
inline constexpr std::array<int, 3> WindowScaleTable{100, 125, 150};

// Windows' MulDiv: number * numerator / denominator rounded to the nearest,
// halves away from zero; -1 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// The companion that a scaled window carries (object name "AppScaleMarker").
class TAppScaleMarker : public QObject {
  Q_OBJECT
public:
  explicit TAppScaleMarker(QWidget* form);
  ~TAppScaleMarker() override;

  // The percent the window is scaled to; 100 (the design size) when created.
  int Percent = 100;
  // The show steps have run for the window's current showing.
  bool Shown = false;
  // The show steps have run for the window once (a window scaled when it
  // was built carries its marker before it is first shown).
  bool EverShown = false;

  struct TRecords;
  TRecords& Records();

private:
  std::unique_ptr<TRecords> FRecords;
};

// Installs the window hook and, at the first call (unless SetWindowScale ran
// before), chooses the starting scale: the stored one, else the automatic one.
void InitializeWindowScale();

// The current percent; 100 until set.
int WindowScale();

// Sets the current scale (a percent outside the table gives 100), rescales
// every window that carries a marker and runs the shown steps of the visible
// ones again; with `save` stores "SkalaOkien" and calls WindowScaleSaveHook;
// then calls the scale listeners.
void SetWindowScale(int percent, bool save);

// Scales one window (or docked window) to the current percent; null: nothing.
void ApplyWindowScale(QWidget* form);

// The percent of the scaled window the widget belongs to (its own marker or
// that of the nearest parent that has one); 100 without one. Pixel constants
// of a window are scaled with MulDiv(value, FormWindowScale(w), 100).
int FormWindowScale(const QWidget* widget);
// A pixel constant at 100 % scaled to the widget's window.
int ScaledPixels(const QWidget* widget, int pixels);

TAppScaleMarker* FindScaleMarker(const QWidget* form);
// The marker of the window, created (at 100 %) when it has none.
TAppScaleMarker* EnsureScaleMarker(QWidget* form);

int WindowScaleIndex(int percent);
bool IsSupportedWindowScale(int percent);
int NormalizeWindowScale(int percent);

// "125%".
QString FormatWindowScale(int percent);
// The three texts in table order.
QStringList WindowScaleItems();
void FillWindowScaleItems(QComboBox* combo);

// Scale listeners: called after every SetWindowScale.
void AddScaleListener(QObject* owner, std::function<void()> listener);
void RemoveScaleListener(QObject* owner);

// The automatic choice for a screen of `width` x `height` physical pixels at
// `ppi` pixels per inch.
int AutomaticWindowScale(int width, int height, int ppi);
// The automatic choice for the primary screen (100 without one).
int AutomaticWindowScale();

// "SkalaOkien" under the program's key: the normalised stored value, 100
// when it is missing or unreadable.
bool StoredWindowScaleExists();
int ReadWindowScale();
void WriteWindowScale(int percent);

// The scale a first InitializeWindowScale starts with.
int StartingWindowScale();

// Set by the start-up driver while a program user is logged in: stores the
// scale with that user.
extern std::function<void(int)> WindowScaleSaveHook;
