// Stands in for the viewer where its start-up state is inspected: records how many arguments it
// got, then waits, at most ten seconds, to be ended. A compiled program rather than a script,
// since a shell resets some of the state under test (its signal mask) itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char**) {
    if (const char* record = std::getenv("FAKE_VIEWER_RECORD")) {
        const std::string partial = std::string(record) + ".tmp";
        if (std::FILE* file = std::fopen(partial.c_str(), "w")) {
            std::fprintf(file, "%d\n", argc - 1);
            std::fclose(file);
            std::rename(partial.c_str(), record);
        }
    }
    for (int tick = 0; tick < 1000; ++tick) {
        usleep(10000);
    }
    return 0;
}
