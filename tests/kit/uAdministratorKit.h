#pragma once
// The administrator check of a window tested on its own: an administrator
// whom nobody takes the right from while the window is open.

#include "uAdministratorCheck.h"

namespace TestKit {

inline TAdministratorCheck StandingAdministrator() {
  return TAdministratorCheck([](QString& AReason) {
    AReason.clear();
    return true;
  });
}

} // namespace TestKit
