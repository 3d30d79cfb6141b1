// The desktop program.
#pragma once

namespace host {

// Runs the application: single instance, context, window, event loop.
// Returns when the application has ended.
void run();

}  // namespace host
