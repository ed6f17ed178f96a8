#pragma once

// What the engine module and the guard it puts in the engine's page process share. The guard
// turns every request for a local file (a page, an image, a style sheet, a script, a frame, a
// redirect's target) into one of ManualFileScheme, which the viewer answers itself from a file it
// opened by the manual's rule: the page process, in its sandbox, sees none of those files, and
// what the rule checked is what is read.
// The guard's folder, beside the engine module.
inline constexpr char PageGuardFolder[] = "web-extension";
// The message in which the guard names its page process to the view: its pid and the inode of its
// pid namespace, as the process sees them in its sandbox ("(xt)").
inline constexpr char PageProcessMessage[] = "sorvhelp-page-process";
// The view's probe, which the guard answers at once from the page process's main thread: no
// answer means a page holds that thread.
inline constexpr char ProbeMessage[] = "sorvhelp-probe";
