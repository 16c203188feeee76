#pragma once
// The maker's logo of window headers: the 128 x 128 image "VYX_LOGO_128" of
// the program's resources.

#include <QIcon>
#include <QPixmap>
#include <QString>

// A new copy of the logo. Raises EAppResourceError when it cannot be loaded.
QPixmap CreateLogoImage();

// The icon of the program's windows: the desktop theme's icon of that name
// (what the package installs), else the logo.
QIcon ProgramIcon(const QString& AThemeName);
