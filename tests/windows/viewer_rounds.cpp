// A host that starts the viewer through sorvhelp_host.dll, shows pages and closes it at once, in
// rounds, and reads how each viewer ended: every one must end by itself with status 0 after the
// close, whatever was loading or waiting then.
//   viewer_rounds PROGRAM_DIR DATA_DIR ROUNDS
// The viewer is the sorvhelp.exe beside the DLL; the settings key is written first.
#include "sorvhelp_host.h"

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Ordering {
    const char* Name;
    // Each step: a show of page 15 in French (1) or English (2), or a pause of that many
    // milliseconds (from 100).
    std::vector<int> Steps;
};

// The engine exists some 100 ms after the first page is taken, and under Wine its loads never
// settle: a show 400 ms after the first waits behind its load, for at most 1000 ms.
const Ordering Orderings[] = {
    {"show, show queued, close", {1, 2}},
    {"show, show queued behind the started load, close", {1, 400, 2}},
    {"show, close while it loads", {1, 400}},
    {"show, two shows queued behind the started load, close", {1, 400, 2, 1}},
    {"show, the limit passes, show, close", {1, 1500, 2}},
};

bool Check(int result, const char* call, const char* message) {
    if (result != SORVHELP_OK) {
        std::printf("%s: %s: %s\n", call, sorvhelp_result_name(result), message);
        return false;
    }
    return true;
}

// The running viewers, opened so that their exit status can be read once they end.
std::vector<HANDLE> OpenViewers() {
    std::vector<HANDLE> viewers;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"sorvhelp.exe") == 0) {
            if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                             entry.th32ProcessID)) {
                viewers.push_back(process);
            }
        }
    }
    CloseHandle(snapshot);
    return viewers;
}

bool Round(const char* data, const Ordering& ordering) {
    char message[512];
    bool started = false;
    std::vector<HANDLE> viewers;
    for (const int show : ordering.Steps) {
        if (show >= 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(show));
            continue;
        }
        if (!Check(sorvhelp_show_page(data, show, 15, 0, 0, started ? 0 : 1, 30000, message,
                                      sizeof message),
                   "show", message)) {
            return false;
        }
        if (!started) {
            started = true;
            viewers = OpenViewers();
        }
    }
    if (viewers.size() != 1) {
        std::printf("%zu viewers run\n", viewers.size());
        return false;
    }
    const bool closed =
        Check(sorvhelp_close(data, 10000, message, sizeof message), "close", message);
    const auto closedAt = std::chrono::steady_clock::now();
    bool ended = false;
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(viewers[0], 30000) == WAIT_OBJECT_0) {
        ended = GetExitCodeProcess(viewers[0], &status) != 0;
    }
    if (!ended) {
        std::printf("the viewer did not end within 30 s of the close\n");
        TerminateProcess(viewers[0], 1);
    }
    CloseHandle(viewers[0]);
    if (!ended) {
        return false;
    }
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - closedAt)
                               .count();
    std::printf("%s: exit status 0x%lx, %lld ms after the close\n", ordering.Name, status, took);
    return closed && status == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::puts("usage: viewer_rounds PROGRAM_DIR DATA_DIR ROUNDS");
        return 2;
    }
    char message[512];
    if (!Check(sorvhelp_write_settings(argv[1], argv[2], message, sizeof message), "setup",
               message)) {
        return 1;
    }
    const int rounds = std::atoi(argv[3]);
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d: ", round + 1);
        if (!Round(argv[2], Orderings[round % std::size(Orderings)])) {
            ++failed;
        }
        std::fflush(stdout);
    }
    std::printf("%d of %d rounds failed\n", failed, rounds);
    return failed == 0 ? 0 : 1;
}
