/*
 * Drives one viewer on a virtual display through the sorvhelp_ functions and checks the result
 * from outside, by the address it shows and the way its process ends. The calls find the viewer by
 * the host's data folder, so Show, Running and the Viewer must share one HostFolders. The steps of
 * the test depend on their order, since the last request needs the viewer already closed.
 */
#include "viewer_session.h"

#include "sorvhelp_host.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

struct Answer {
    int Code = -1;
    std::string Message;
};

// The text is copied into a std::string on return, because the buffer the library fills is gone
// once this function ends.
Answer Show(const HostFolders& host, int32_t language, int32_t page, int32_t anchor,
            int32_t timeoutMs = 5000) {
    char message[512] = "";
    const int code = sorvhelp_show_page(host.Data.string().c_str(), language, page, anchor, 0, 0,
                                        timeoutMs, message, sizeof message);
    return {code, message};
}

bool Running(const HostFolders& host) {
    // Starts at neither 0 nor 1, so a call that leaves it unset is reported as not running.
    int running = -1;
    char message[256] = "";
    EXPECT_EQ(sorvhelp_is_running(host.Data.string().c_str(), &running, message, sizeof message),
              SORVHELP_OK)
        << message;
    return running == 1;
}

// The real viewer driven through the shared library's C calls, as a host in another language
// drives it: pages shown, the viewer seen running, closed, and a command with no viewer withdrawn.
TEST(HostCInterface, DrivesTheViewerThroughTheSharedLibrary) {
    VirtualDisplay display(Screen(1024, 768));
    HostFolders host;
    HostFolders::InstallManual(host.Program);
    Viewer viewer(display, host);
    ASSERT_NE(viewer.Window(), 0u);
    EXPECT_TRUE(Running(host));

    struct Row {
        const char* Name;
        int32_t Language, Page, Anchor;
        std::string Url;
    };
    const Row rows[] = {
        {"English page at an anchor", SORVHELP_LANGUAGE_ENGLISH, 15, 3,
         FileUrl(host.Program / "DataEN/Help/EN015.htm", "#L003")},
        {"French glossary", SORVHELP_LANGUAGE_FRENCH, 0, 0,
         FileUrl(host.Program / "DataFR/Aide/glossaire.htm")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Answer shown = Show(host, row.Language, row.Page, row.Anchor);
        EXPECT_EQ(shown.Code, SORVHELP_OK) << shown.Message;
        // A good return code alone does not prove the display: page 15 at anchor 3 must end at
        // EN015.htm#L003.
        EXPECT_EQ(viewer.WaitForUrl(row.Url, 10s), row.Url);
    }

    char message[512] = "";
    ASSERT_EQ(sorvhelp_close(host.Data.string().c_str(), 5000, message, sizeof message),
              SORVHELP_OK)
        << message;
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
    EXPECT_FALSE(Running(host));

    // The viewer that ended is not waited for.
    const auto asked = std::chrono::steady_clock::now();
    // Up to 3000 ms are allowed here, yet the answer must come within 1 s, which shows that the
    // time limit is not waited out.
    const Answer unanswered = Show(host, SORVHELP_LANGUAGE_ENGLISH, 15, 0, 3000);
    EXPECT_EQ(unanswered.Code, SORVHELP_NO_VIEWER) << unanswered.Message;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_FALSE(std::filesystem::exists(host.DataFile("CmdHelp.dat")));
}

} // namespace
} // namespace e2e
