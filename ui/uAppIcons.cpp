/*
 * Turns icon numbers into SVG icons read from the program's resources. AppIconName gives the
 * resource name, IconBytes loads the file, and CreateIconImage wraps the bytes in an icon engine
 * that draws them anew for each requested size. An icon that cannot be loaded raises
 * EAppResourceError.
 */
#include "uAppIcons.h"

#include "uAppScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <array>

void InitAppResources() {
  // The static makes the registration run once however often this is called. Q_INIT_RESOURCE may
  // not be used inside a namespace, so the function stays outside the one below.
  static const bool done = [] {
    Q_INIT_RESOURCE(uAppResources);
    return true;
  }();
  (void)done;
}

namespace {

// An icon's position here is its TAppIcon value, so both must keep the same order. Too many names
// do not compile; too few leave null entries, which give an empty name.
constexpr std::array<const char*, AppIconCount> IconNames{
    "aiDatabase",  "aiAdd",      "aiDelete",       "aiDefault",  "aiTestConnection", "aiSave",
    "aiCancel",    "aiFolder",   "aiSearch",       "aiVerify",   "aiDownload",       "aiContractor",
    "aiServer",    "aiUser",     "aiUsers",        "aiPassword", "aiLogin",          "aiLogout",
    "aiInfo",      "aiExit",     "aiOk",           "aiNo",       "aiQuestion",       "aiWarning",
    "aiError",     "aiSuccess",  "aiExchangeRate", "aiSettings", "aiEdit",           "aiOkAll",
    "aiVehicle",   "aiPrint",    "aiUndock",       "aiDock",     "aiRefresh",        "aiPrior",
    "aiNext",      "aiProject",  "aiBoard",        "aiMail",     "aiBilling",        "aiProduct",
    "aiWarehouse", "aiAssembly", "aiWaste",        "aiMinus"};

QByteArray IconBytes(TAppIcon icon) {
  InitAppResources();
  const QString name = AppIconName(icon);
  QFile file(QStringLiteral(":/wastrix/icons/%1.svg").arg(name));
  // An icon number out of range has an empty name and fails here like a missing file.
  if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
    throw EAppResourceError(QStringLiteral("Nie można wczytać ikony „%1”.").arg(name));
  return file.readAll();
}

// Draws the SVG at whatever size is asked, so icons stay sharp at every
// window scale and screen density.
class TSvgIconEngine : public QIconEngine {
public:
  explicit TSvgIconEngine(QByteArray svg) : FSvg(std::move(svg)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (size.isEmpty())
      return QPixmap();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is converted.
      QSvgRenderer renderer(FSvg);
      QPainter painter(&image);
      renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Only the disabled look is generated, by the style from the application palette; the other
    // modes share the plain drawing.
    if (mode == QIcon::Disabled)
      if (const QStyle* style = QApplication::style()) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        pixmap = style->generatedIconPixmap(mode, pixmap, &option);
      }
    return pixmap;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // Draws in device pixels: a 16 x 16 rectangle at ratio 1.5 gets a 24 x 24 pixmap, which is
    // then marked with 1.5 to fill the 16 x 16 again.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap image = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    image.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, image);
  }

  QIconEngine* clone() const override { return new TSvgIconEngine(FSvg); }
  QString key() const override { return QStringLiteral("wastrix-svg"); }

private:
  QByteArray FSvg;
};

} // namespace

QString AppIconName(TAppIcon icon) {
  const int index = static_cast<int>(icon);
  return index >= 0 && index < AppIconCount ? QString::fromLatin1(IconNames[index]) : QString();
}

QString IconSvg(TAppIcon icon) { return QString::fromUtf8(IconBytes(icon)); }

QIcon CreateIconImage(TAppIcon icon) {
  QByteArray svg = IconBytes(icon);
  // Checked before the engine is made, since the engine itself reports no error and would draw
  // nothing.
  if (!QSvgRenderer(svg).isValid())
    throw EAppResourceError(QStringLiteral("Nie można wczytać ikony „%1”.").arg(AppIconName(icon)));
  // The QIcon takes ownership of the engine.
  return QIcon(new TSvgIconEngine(std::move(svg)));
}

void LoadIconGlyph(QAbstractButton* button, TAppIcon icon, int size) {
  if (!button)
    return;
  // Comes first because it may throw, which leaves the button as it was.
  button->setIcon(CreateIconImage(icon));
  const int scaled = ScaledPixels(button, size);
  button->setIconSize(QSize(scaled, scaled));
}
