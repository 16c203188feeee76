#pragma once
// The maker's logo of window headers: the 128 x 128 image "VYX_LOGO_128" of
// the program's resources.

#include <QPixmap>

// A new copy of the logo. Raises EAppResourceError when it cannot be loaded.
QPixmap CreateLogoImage();
