#pragma once

// End-to-end harness for the viewer's GoogleTest tests: child processes, a virtual X display with
// a window manager, X11 window queries and actions, a private D-Bus session with what a screen
// reader sees over it, WebKit's inspector page list, a loopback web site, a network of the test's
// own, and small file and timing helpers.
#include "harness/a11y.h"
#include "harness/http.h"
#include "harness/network.h"
#include "harness/util.h"
#include "harness/x11.h"
#include "support/process.h"
