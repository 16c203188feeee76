#pragma once
// The check that something did not happen comes after everything that could
// make it happen has run: the background jobs ended, then every event they
// and the windows queued, until none is left. A fixed wait proves nothing on
// a slow machine.

namespace TestKit {

// False when a background job still ran after AMilliseconds.
bool DrainEvents(int AMilliseconds = 10000);

} // namespace TestKit
