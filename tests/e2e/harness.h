#pragma once

// End-to-end harness for the viewer's GoogleTest tests: child processes, a virtual X display with
// a window manager, X11 window queries and actions, WebKit's inspector page list, a loopback web
// site and small file and timing helpers.
#include "harness_http.h"
#include "harness_process.h"
#include "harness_util.h"
#include "harness_x11.h"
