/*
 * Remembers where each resizable top-level window was and how large, and puts it back the first
 * time it is shown. Initialize ties RestoreWindow and SaveWindow to the window hooks.
 * RestoreWindow marks the window through a child marker object and takes its settings key, and
 * LoadPlacement turns the stored values into a rectangle that fits the present screen and scale.
 * SaveWindow writes only for a window so marked, under the key kept in the marker, so a restore
 * attempt has to come before any save.
 */
#include "uAppWindowState.h"

#include "uAppFormFit.h"
#include "uAppPaths.h"
#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppWindowServices.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <typeinfo>

namespace {

const QString MarkerName = QStringLiteral("AppWindowStateMarker");
// These are the value names in the settings. Changing one makes placements already stored under
// the old name unreadable.
const QString CentreX = QStringLiteral("SrodekX");
const QString CentreY = QStringLiteral("SrodekY");
const QString Width100 = QStringLiteral("Szerokosc");
const QString Height100 = QStringLiteral("Wysokosc");
const QString WidthPx = QStringLiteral("SzerokoscPx");
const QString HeightPx = QStringLiteral("WysokoscPx");
const QString Scale = QStringLiteral("Skala");
const QString Maximized = QStringLiteral("Zmaksymalizowane");

bool DefaultBypass() {
  // Asks the system for the keys held right now; keyboardModifiers() would give the state as of
  // the last event received.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

// A window laid out by the layout kit or by a Qt layout.
bool HasLayout(const QWidget* form) { return TAppFormFit::FindLayout(form) || form->layout(); }

// Reads the attribute because calling winId() would itself create the native window.
bool HasHandle(const QWidget* form) { return form->testAttribute(Qt::WA_WState_Created); }

// The screen that holds most of the rectangle, else the nearest one.
QScreen* NearestScreen(const QRect& rect) {
  if (QScreen* screen = QGuiApplication::screenAt(rect.center()))
    return screen;
  QScreen* best = QGuiApplication::primaryScreen();
  long long bestDistance = -1;
  // Reached only when the centre lies on no screen. The distance is zero along an axis where the
  // centre is within the screen's span: for a screen covering x 0 to 1919 and a centre at x 2000,
  // dx is 81. On a tie the earlier screen stays.
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    const long long dx = std::max({0, area.left() - rect.center().x(), rect.center().x() - area.right()});
    const long long dy = std::max({0, area.top() - rect.center().y(), rect.center().y() - area.bottom()});
    const long long distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      best = screen;
      bestDistance = distance;
    }
  }
  return best;
}

// The client rectangle of client size `size` about the client centre
// `centre`, moved with its frame wholly inside `work` where it fits. The
// frame only counts for what fits: the window system may frame the window
// late or differently, and the client rectangle stays the one stored.
QRect CentredIn(const QPoint& centre, const QSize& size, const QRect& work, const QMargins& frame) {
  const QRect client(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
  // The frame is added before clamping and taken off again after it. With a left frame of 8 and a
  // work area starting at 0, a client left of 3 gives an outer left of -5, which moves to 0, so
  // the client ends at 8.
  return TAppFormFit::ClampInto(client + frame, work) - frame;
}

// The centre as the placement stores it.
QPoint StoredCentre(const QRect& rect) {
  // Must mirror the halving in CentredIn. Left 100 and width 800 give 500, and 500 - 400 is 100
  // again; QRect::center() would give 499 and shift the window by a pixel at each save and
  // restore.
  return QPoint(rect.left() + rect.width() / 2, rect.top() + rect.height() / 2);
}

// The room of a work area for a window's client area.
QSize ClientRoom(const QRect& work, const QMargins& frame) { return work.size().shrunkBy(frame); }

void Maximize(QWidget* form) {
  QueueCall(form, [form] { form->setWindowState(form->windowState() | Qt::WindowMaximized); });
}

} // namespace

TAppWindowStateMarker::TAppWindowStateMarker(QWidget* form) : QObject(form) { setObjectName(MarkerName); }

TAppWindowStateMarker* TAppWindowStateMarker::Find(const QWidget* form) {
  // Direct children only, so that the marker of another window parented to this one is not taken
  // for its own.
  return form ? form->findChild<TAppWindowStateMarker*>(MarkerName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAppWindowStateMarker* TAppWindowStateMarker::Ensure(QWidget* form) {
  if (!form)
    return nullptr;
  TAppWindowStateMarker* marker = Find(form);
  // The form is the marker's parent and deletes it.
  return marker ? marker : new TAppWindowStateMarker(form);
}

std::function<bool()> TAppWindowState::BypassHook = DefaultBypass;
// RestoreWindow and LoadPlacement call this without testing it, so it must hold a callable;
// BypassHook may be empty.
std::function<QMargins(const QWidget*)> TAppWindowState::FrameHook = WindowFrameMargins;

void TAppWindowState::Initialize() {
  WindowPlacementHook = [](QWidget* form) { RestoreWindow(form); };
  WindowHiddenHook = [](QWidget* form) { SaveWindow(form); };
}

QString TAppWindowState::WindowClassName(const QWidget* form) {
  if (!form)
    return QString();
  // typeid on the dereferenced pointer yields the run-time class, which shrinks to a base class
  // while the window is being destroyed. Classes of the same name in different namespaces share
  // one placement.
  const QString result = DemangledName(typeid(*form));
  const qsizetype scope = result.lastIndexOf(QLatin1String("::"));
  return scope >= 0 ? result.mid(scope + 2) : result;
}

QString TAppWindowState::PlacementKey(const QWidget* form) {
  return QStringLiteral("Okna\\") + AppPaths::ProgramBaseName() + QLatin1Char('\\') + WindowClassName(form);
}

bool TAppWindowState::CanRestore(const QWidget* form) {
  if (!form || !form->isWindow() || !IsScalableForm(form))
    return false;
  return !TAppFormFit::IsDialogWindow(form) && TAppFormFit::IsSizeable(form);
}

bool TAppWindowState::RestoreWindow(QWidget* form) {
  if (!CanRestore(form))
    return false;
  TAppWindowStateMarker* marker = TAppWindowStateMarker::Ensure(form);
  if (marker->Restored)
    return false;
  // Set before the bypass and the load, so a window shown fitted or without a stored placement is
  // still saved later, and later showings leave its position alone.
  marker->Restored = true;
  marker->Key = PlacementKey(form);
  if (BypassHook && BypassHook())
    return false;
  QRect rect;
  bool maximized = false;
  if (!TAppFormState::LoadPlacement(form, marker->Key, rect, maximized))
    return false;

  if (form->isMinimized())
    return false;
  if (form->isMaximized()) {
    if (!HasHandle(form))
      return false;
    // The saved rectangle becomes the one the window returns to.
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    // The maximized state is cleared first so that this sets the normal geometry; the state is
    // then put back only if it was saved.
    form->setGeometry(rect);
    if (maximized)
      form->setWindowState(form->windowState() | Qt::WindowMaximized);
    return true;
  }

  const bool laidOut = HasLayout(form);
  QSize minimum(0, 0);
  if (laidOut) {
    if (const TAppFormFitMarker* fit = TAppFormFitMarker::Find(form))
      minimum = QSize(fit->MinClientWidth, fit->MinClientHeight);
    minimum = minimum.expandedTo(form->minimumSize());
  }
  // The rectangle is already fitted, but the minimum size may enlarge it and the height may be
  // replaced, so it is fitted once more.
  QScreen* screen = NearestScreen(rect);
  const QRect work = screen ? screen->availableGeometry() : rect;
  const QMargins frame = TAppWindowState::FrameHook(form);
  const QSize room = ClientRoom(work, frame);
  // The room has the last word over the minimum: saved 700, minimum 900 and room 800 give 800.
  const int width = std::min(std::max(minimum.width(), rect.width()), room.width());
  // A window without stretchable content keeps the height its fitting gave it.
  const int height = !laidOut || TAppFormFit::HasStretchableContent(form)
                         ? std::min(std::max(minimum.height(), rect.height()), room.height())
                         : form->height();
  // The client rectangle is set: under X11 the window manager puts a client
  // so placed where asked, whatever frame it draws around it.
  const QRect placed = CentredIn(StoredCentre(rect), QSize(width, height), work, frame);
  form->setGeometry(placed);
  // Passes the outer corner: a client at 108,131 with a frame of 8 and 31 gives 100,100.
  NoteWindowPlaced(form, placed.topLeft() - QPoint(frame.left(), frame.top()));
  if (maximized && HasHandle(form))
    Maximize(form);
  return true;
}

void TAppWindowState::SaveWindow(QWidget* form) {
  if (!form || !form->isWindow() || !HasHandle(form) || form->isMinimized())
    return;
  const TAppWindowStateMarker* marker = TAppWindowStateMarker::Find(form);
  // Uses the stored key because a name taken during destruction could be that of a base class.
  if (!marker || !marker->Restored || marker->Key.isEmpty())
    return;
  TAppFormState::SavePlacement(form, marker->Key);
}

QString TAppFormState::KeyPath(const QString& subKey) {
  return QString::fromLatin1(AppSettings::ProgramRoot) + QLatin1Char('\\') + subKey;
}

void TAppFormState::SavePlacement(const QWidget* form, const QString& key) {
  if (!form)
    return;
  QRect rect = form->geometry();
  if (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
    // In these states geometry() is not the size to return to. If no normal geometry is known, the
    // current one is kept.
    const QRect normal = form->normalGeometry();
    if (normal.isValid())
      rect = normal;
  }
  const int percent = FormWindowScale(form);
  const QString path = KeyPath(key);
  // The client rectangle, as restoring sets it.
  const QPoint centre = StoredCentre(rect);
  AppSettings::WriteInteger(path, CentreX, centre.x());
  AppSettings::WriteInteger(path, CentreY, centre.y());
  // 900 pixels at 150 percent are stored as 600. The percentage is a divisor and must not be zero.
  AppSettings::WriteInteger(path, Width100, MulDiv(rect.width(), 100, percent));
  AppSettings::WriteInteger(path, Height100, MulDiv(rect.height(), 100, percent));
  AppSettings::WriteInteger(path, WidthPx, rect.width());
  AppSettings::WriteInteger(path, HeightPx, rect.height());
  AppSettings::WriteInteger(path, Scale, percent);
  AppSettings::WriteInteger(path, Maximized, form->isMaximized() ? 1 : 0);
}

bool TAppFormState::LoadPlacement(const QWidget* form, const QString& key, QRect& rect, bool& maximized) {
  rect = QRect();
  maximized = false;
  const QString path = KeyPath(key);
  // The 100 percent width stands for the whole record: without it nothing else is read.
  if (!form || !AppSettings::ValueExists(path, Width100))
    return false;
  const QPoint centre(AppSettings::ReadInteger(path, CentreX, 0), AppSettings::ReadInteger(path, CentreY, 0));
  const int width100 = AppSettings::ReadInteger(path, Width100, 0);
  const int height100 = AppSettings::ReadInteger(path, Height100, 0);
  const bool savedMaximized = AppSettings::ReadInteger(path, Maximized, 0) != 0;
  // Zeros remain when any of the three values is missing, which leads to the 100 percent sizes
  // below.
  int scale = 0, widthPx = 0, heightPx = 0;
  if (AppSettings::ValueExists(path, Scale) && AppSettings::ValueExists(path, WidthPx) &&
      AppSettings::ValueExists(path, HeightPx)) {
    scale = AppSettings::ReadInteger(path, Scale, 0);
    widthPx = AppSettings::ReadInteger(path, WidthPx, 0);
    heightPx = AppSettings::ReadInteger(path, HeightPx, 0);
  }
  // A monitor removed since the placement was saved: the window opens fitted.
  // A centre outside every work area (beyond the screens, on a panel) is no
  // placement to reopen at.
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (!screen || !screen->availableGeometry().contains(centre) || width100 < 100 || height100 < 100)
    return false;
  const int percent = FormWindowScale(form);
  const QRect work = screen->availableGeometry();
  const QMargins frame = TAppWindowState::FrameHook(form);
  const QSize room = ClientRoom(work, frame);
  int width = 0, height = 0;
  // At an unchanged scale the exact pixels are used, since scaling loses some: 802 at 150 percent
  // is 534.67, and neither 534 nor 535 leads back to 802.
  if (scale == percent && widthPx >= 100 && heightPx >= 100) {
    width = std::min(widthPx, room.width());
    height = std::min(heightPx, room.height());
  } else {
    // A stored 600 becomes 750 at 125 percent, unless the room is smaller.
    width = std::min(MulDiv(width100, percent, 100), room.width());
    height = std::min(MulDiv(height100, percent, 100), room.height());
  }
  rect = CentredIn(centre, QSize(width, height), work, frame);
  maximized = savedMaximized;
  return true;
}
