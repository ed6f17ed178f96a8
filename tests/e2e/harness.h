#pragma once

// End-to-end harness for the viewer's GoogleTest tests: child processes, a virtual X display with
// a window manager, X11 window queries and actions, a private D-Bus session with what a screen
// reader sees over it, WebKit's inspector page list, a loopback web site, a network of the test's
// own, and small file and timing helpers.
#include "harness_a11y.h"
#include "harness_http.h"
#include "harness_network.h"
#include "harness_process.h"
#include "harness_util.h"
#include "harness_x11.h"
