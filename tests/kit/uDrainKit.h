#pragma once
// The check that something did not happen comes after everything that could
// make it happen has run: the background jobs ended, then every event they
// and the windows queued, until none is left. A fixed wait proves nothing on
// a slow machine.

class QWidget;

namespace TestKit {

// False when a background job still ran after AMilliseconds.
bool DrainEvents(int AMilliseconds = 10000);

// The window shown as a user meets it: active (under X11 the window manager
// has mapped it by then) and with the work it starts on show ended (the
// automatic backup keeps its buttons off until then) and what it queued done.
bool ShowActive(QWidget* AWindow);

} // namespace TestKit
