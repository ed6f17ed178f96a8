#pragma once

// Keeps the libraries' warnings and notices (the toolkit's, the engine's, an accessibility bus
// that cannot be reached) off the terminal of the process that calls it, unless G_MESSAGES_DEBUG
// is set; criticals and errors, which mean a fault, still go to the terminal. The viewer calls it
// at its start and the page guard in each of the engine's page processes, which log on their own.
void KeepLibraryNoticesQuiet();
