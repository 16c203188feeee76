#pragma once
// The program's clock. Every unit asks it for the time, so tests can stop and
// move time through one seam.

#include <QDateTime>
#include <functional>

namespace AppClock {

using TNowSource = std::function<QDateTime()>;

// Local time now.
QDateTime Now();
// UTC now.
QDateTime UtcNow();
// Local date today.
QDate Today();

// Replaces the source of the current time (a UTC or local QDateTime); an empty
// function restores the system clock.
void SetSource(TNowSource source);
// The source in use, empty for the system clock; tests put it back after them.
TNowSource Source();

} // namespace AppClock
