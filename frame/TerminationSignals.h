#pragma once
// SIGTERM and SIGINT end the program the normal way: the signal handler only writes to a pipe, and
// the main thread's loop turns that into the given quit call.

#include <functional>

// Call once, on the main thread, after the application object exists.
void QuitOnTerminationSignals(std::function<void()> quit);
