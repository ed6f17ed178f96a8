/*
 * Drives a viewer with no manual installed against a loopback server standing in for the French
 * site, and checks both what is shown and what was requested. The host's command opens a page, a
 * search typed there leads to a results page, and a click on its one link ends at the online
 * index. The request log is compared before that click, since following the link adds a request of
 * its own.
 */
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace e2e {
namespace {

// Without an installed manual the viewer shows the web site's pages; searching every page then
// fetches nothing and offers the online Index.
class SearchSiteTest : public ::testing::Test {
  protected:
    void Xdotool(const std::vector<std::string>& arguments) {
        RunXdotool(Display, arguments);
        usleep(150'000);
    }
    // The manual's pages the site was asked for; whatever else reaches the port is not the
    // viewer's.
    std::vector<std::string> ManualRequests(const LoopbackSite& site) {
        std::vector<std::string> paths = site.RequestPaths();
        // Keeps /manuel34/FR015.htm but drops a path such as /favicon.ico; order and repeats
        // survive, so a page fetched twice is listed twice.
        std::erase_if(paths,
                      [](const std::string& path) { return !path.starts_with("/manuel34/"); });
        return paths;
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
};

TEST_F(SearchSiteTest, WithoutTheInstalledManualFetchesNothingAndLinksToTheOnlineIndex) {
    // Declared before the viewer, so it is destroyed after it and outlives every request the
    // viewer makes.
    LoopbackSite french(PortOf(SiteRootFr));
    Viewer viewer(Display, Host);
    ASSERT_NE(viewer.Window(), 0u);
    ASSERT_TRUE(Host.Send("1 1 15 0 0"));
    const std::string page = SiteRootFr + "/manuel34/FR015.htm";
    ASSERT_EQ(viewer.WaitForUrl(page), page);
    viewer.Press("ctrl+f");
    viewer.Type("mesure");
    viewer.Press("ctrl+shift+f");
    const std::string results = "sorvhelp-search://results/fr?q=mesure";
    ASSERT_EQ(viewer.WaitForUrl(results, 10s), results);
    std::vector<AccessibleControl> content;
    WaitUntil(
        [&] {
            content = viewer.Reader().DocumentContent({"heading", "link"});
            return content.size() == 2;
        },
        10s, 200ms);
    // Stops the test here on a timeout, because the lines below index both elements.
    ASSERT_EQ(content.size(), 2u) << ::testing::PrintToString(content);
    EXPECT_EQ(content[0].Role + ": " + content[0].Name, "heading: Recherche : mesure");
    EXPECT_EQ(content[1].Role + ": " + content[1].Name, "link: l\u2019index en ligne");
    EXPECT_EQ(ManualRequests(french), std::vector<std::string>{"/manuel34/FR015.htm"});

    const Bounds& link = content[1].Extents;
    Xdotool({"mousemove", std::to_string(link.Left + link.Width / 2),
             std::to_string(link.Top + link.Height / 2), "click", "1"});
    const std::string index = SiteRootFr + "/manuel34/FR004.htm";
    EXPECT_EQ(viewer.WaitForUrl(index), index);
    EXPECT_TRUE(french.WaitForRequest("/manuel34/FR004.htm", 3s));
}

} // namespace
} // namespace e2e
