#pragma once

// Zoom levels in percent of the page's own size. The reader steps through a fixed ladder from
// 50% to 300%; a level between two steps moves to the nearer step in the asked direction.
inline constexpr int DefaultZoom = 100;

int ZoomedIn(int percent);
int ZoomedOut(int percent);
