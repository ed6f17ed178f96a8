#include "viewer_session.h"

#include "host/host_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace e2e {
namespace {

using namespace sorvhelp::host;

std::string ManualPage(int page) {
    char name[32];
    std::snprintf(name, sizeof name, "/manual34/EN%03d.htm", page);
    return name;
}

// Commands sent back to back with the host library's default waiting: each one is taken, in
// order, once. The online manual on a loopback site shows a display as a request.
TEST(HostLibrary, BackToBackCommandsAreAllCarriedOutInOrderOnce) {
    VirtualDisplay display(Screen(1024, 768));
    HostFolders host;
    LoopbackSite english(PortOf(SiteRootEn));
    Viewer viewer(display, host);
    ASSERT_NE(viewer.Window(), 0u);
    // The engine's network side starts with the first page; a load it supersedes before the
    // request is out would not reach the site, so the burst starts once one page has arrived.
    ASSERT_TRUE(
        SendCommand(host.Data.string(), ShowPageRequest{EnglishLanguageCode, 999, 0, 0}).Ok());
    ASSERT_TRUE(english.WaitForRequest(ManualPage(999), 10s));
    english.ClearRequests();

    constexpr int Count = 200;
    std::vector<std::string> sent;
    for (int page = 1; page <= Count; ++page) {
        const HostResult result =
            SendCommand(host.Data.string(), ShowPageRequest{EnglishLanguageCode, page, 0, 0});
        ASSERT_TRUE(result.Ok()) << "command " << page << ": " << result.Message;
        sent.push_back(ManualPage(page));
    }
    ASSERT_TRUE(english.WaitForRequest(sent.back(), 20s));
    std::vector<std::string> requested = english.RequestPaths();
    std::erase_if(requested,
                  [](const std::string& path) { return !path.starts_with("/manual34/"); });
    // Each command was taken (the library's answer), and every page requested is one of them, in
    // the order sent, once: on a loaded machine a page may be overtaken by the next command
    // before its request is out, which a reader never sees. The last one is shown.
    auto next = sent.begin();
    for (const std::string& path : requested) {
        next = std::find(next, sent.end(), path);
        ASSERT_NE(next, sent.end()) << path << " requested out of order, or twice";
        ++next;
    }
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(requested.back(), sent.back());
    EXPECT_EQ(viewer.WaitForUrl(SiteRootEn + sent.back()), SiteRootEn + sent.back());

    ASSERT_TRUE(SendCommand(host.Data.string(), CloseRequest{}).Ok());
    EXPECT_EQ(viewer.Program.WaitForExit(10s), (ExitStatus{0, 0}));
}

} // namespace
} // namespace e2e
