/*
 * Both functions call InitAppResources before they touch a resource path, and the themed icon
 * falls back to the same logo.
 */
#include "uAppLogo.h"

#include "uAppIcons.h"

QPixmap CreateLogoImage() {
  InitAppResources();
  QPixmap logo;
  if (!logo.load(QStringLiteral(":/wastrix/VYX_LOGO_128"), "PNG"))
    throw EAppResourceError(QStringLiteral("Nie można wczytać logo programu (VYX_LOGO_128)."));
  return logo;
}

QIcon ProgramIcon(const QString& AThemeName) {
  InitAppResources();
  return QIcon::fromTheme(AThemeName, QIcon(QStringLiteral(":/wastrix/VYX_LOGO_128")));
}
