#pragma once

// The engine's own sandbox on Linux: each page process runs under bubblewrap in namespaces of its
// own (mount, process, network, IPC, host name) behind a seccomp filter, and sees only the system's
// libraries and data, the display and the folders the engine is given.

// Whether the kernel lets bubblewrap make the sandbox's namespaces here (a container without user
// namespaces does not); asked once, by running bubblewrap itself as the engine will.
bool SandboxAvailable();
