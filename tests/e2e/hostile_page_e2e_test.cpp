// Pages that work against the engine: a script that never ends or never stops allocating, a page
// too large, files outside the manual or that are not files, the viewer's own scheme asked by a
// page, a redirect to a local file, a killed page process, a dialog open at close. The reader
// always sees a page, the host's commands are carried out, and a close ends every process.
#include "viewer_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace e2e {
namespace {

// The viewer's own page that says why a page is not shown, by its title.
const std::string Refused = "Page refused";
const std::string NotResponding = "Page not responding";
const std::string TooMuchMemory = "Page used too much memory";

class HostilePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFolders::InstallManual(Host.Program);
        Session.emplace(Display, Host);
        Window = Session->Window();
        ASSERT_NE(Window, 0u);
        Session->Show(Host, 1);
    }

    std::filesystem::path Page(int number) const {
        return Host.Program / ("DataEN/Help/EN" + std::to_string(number) + ".htm");
    }
    std::string AddPage(int number, const std::string& head, const std::string& body = "") const {
        WriteFile(Page(number),
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>-</title>" + head +
                      "</head><body>" + body + "</body></html>");
        return FileUrl(Page(number));
    }
    // The title of the document shown once it is expected, else the last one seen; while it
    // waits, the largest resident memory of the page processes is kept in PeakMb.
    std::string WaitForTitle(const std::string& expected, Milliseconds timeout = 20s) {
        std::string last;
        WaitUntil(
            [&] {
                for (pid_t page : PageProcesses(Session->Program.Pid())) {
                    PeakMb = std::max(PeakMb, ResidentMb(page));
                }
                const std::vector<std::string> titles = Session->Titles();
                last = titles.empty() ? "" : titles.front();
                return last == expected;
            },
            timeout, 100ms);
        return last;
    }
    // The close command ends the viewer and, with it, its page processes.
    void CloseAndCheckEveryProcessEnds() {
        const std::vector<pid_t> pages = PageProcesses(Session->Program.Pid());
        EXPECT_TRUE(Host.Send("2", 5s)) << "the close command was not taken";
        EXPECT_EQ(Session->Program.WaitForExit(10s), (ExitStatus{0, 0}));
        for (pid_t page : pages) {
            EXPECT_TRUE(WaitUntil([&] { return Gone(page); }, 5s)) << "page process " << page;
        }
    }

    VirtualDisplay Display{Screen(1024, 768)};
    HostFolders Host;
    std::optional<Viewer> Session;
    WindowId Window = 0;
    long PeakMb = 0;
};

// Each page, asked by the host, ends in the viewer's page saying why; the engine then answers the
// next command at once. The memory bound is the viewer's limit of 1 GB on the page process, with
// what a quarter of a second of growth adds before the limit is seen.
TEST_F(HostilePageTest, PagesThatHoldTheEngineEndInTheViewersPageAndTheNextCommandIsShown) {
    std::filesystem::create_symlink(Host.Root / "private.txt", Page(950));
    WriteFile(Host.Root / "private.txt", "a private text file");
    WriteFile(Page(903), "");
    std::filesystem::resize_file(Page(903), 50 * 1024 * 1024);
    struct Row {
        const char* Name;
        int Page;
        std::string Head;
        std::string Seen;
    };
    const Row rows[] = {
        {"endless script", 901, "<script>while (true) {}</script>", NotResponding},
        // Found by the quiet look at the process, 10 s after the page's first probe.
        {"a script that freezes once the page is quiet", 904,
         "<script>setTimeout(() => { while (true) {} }, 3000);</script>", NotResponding},
        {"endless allocation", 902,
         "<script>let kept = []; while (true) kept.push(new Float64Array(1 << 20).fill(1));"
         "</script>",
         TooMuchMemory},
        {"50 MB page", 903, "", Refused},
        {"link out of the manual", 950, "", Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!row.Head.empty()) {
            AddPage(row.Page, row.Head);
        }
        PeakMb = 0;
        ASSERT_TRUE(Host.Send("1 2 " + std::to_string(row.Page) + " 0 0"));
        EXPECT_EQ(WaitForTitle(row.Seen), row.Seen);
        EXPECT_EQ(Session->WaitForUrl(FileUrl(Page(row.Page))), FileUrl(Page(row.Page)));
        EXPECT_LT(PeakMb, 1800) << "MB of the page process";
        Session->Show(Host, 4);
        EXPECT_EQ(WaitForTitle(ReadTitle(InstalledPage(Host.Program, false, 4)), 5s),
                  ReadTitle(InstalledPage(Host.Program, false, 4)));
    }
    CloseAndCheckEveryProcessEnds();
}

// Commands the host sends while a page holds the engine are taken at once, and the last one is
// shown once the frozen process is ended, in a new one.
TEST_F(HostilePageTest, CommandsTakenWhileThePageIsFrozenAreShownOnceTheEngineAnswers) {
    AddPage(901, "", "<script>setTimeout(() => { while (true) {} }, 300);</script>");
    ASSERT_TRUE(Host.Send("1 2 901 0 0"));
    ASSERT_EQ(Session->WaitForUrl(FileUrl(Page(901))), FileUrl(Page(901)));
    const std::vector<pid_t> frozen = PageProcesses(Session->Program.Pid());
    usleep(1'000'000);
    EXPECT_TRUE(Host.Send("1 2 15 0 0", 2s));
    EXPECT_TRUE(Host.Send("1 2 16 0 0", 2s));
    const std::string last = FileUrl(InstalledPage(Host.Program, false, 16));
    EXPECT_EQ(Session->WaitForUrl(last, 20s), last);
    EXPECT_EQ(WaitForTitle(ReadTitle(InstalledPage(Host.Program, false, 16))),
              ReadTitle(InstalledPage(Host.Program, false, 16)));
    for (pid_t page : frozen) {
        EXPECT_TRUE(WaitUntil([&] { return Gone(page); }, 5s)) << "the frozen process stays";
    }
    CloseAndCheckEveryProcessEnds();
}

// A page process killed from outside leaves no dead picture: the page comes back in a new one.
TEST_F(HostilePageTest, AKilledPageProcessGivesThePageBackInANewOne) {
    const std::string url = Session->Show(Host, 15);
    const std::vector<pid_t> before = PageProcesses(Session->Program.Pid());
    ASSERT_FALSE(before.empty());
    for (pid_t page : before) {
        kill(page, SIGKILL);
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<pid_t> now = PageProcesses(Session->Program.Pid());
            return !now.empty() && std::none_of(now.begin(), now.end(), [&](pid_t page) {
                return std::find(before.begin(), before.end(), page) != before.end();
            });
        },
        10s))
        << "no new page process";
    const std::string title = ReadTitle(InstalledPage(Host.Program, false, 15));
    EXPECT_EQ(WaitForTitle(title, 10s), title);
    EXPECT_EQ(Session->WaitForUrl(url), url);
    Session->Show(Host, 16);
    CloseAndCheckEveryProcessEnds();
}

// What a page draws on passes the same rule as pages: nothing outside the manual, no pipe, no
// device, no file past the size limit, and a refused file looks the same whether it exists or
// not. Each row's page reports in its title whether the resource loaded.
TEST_F(HostilePageTest, SubResourcesOutsideTheManualOrNotFilesAreNeverRead) {
    const std::filesystem::path outside = Host.Root.MakeDir("outside");
    // A 1x1 GIF.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF!\xF9\x04"
                          "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                          "D\x01\x00;",
                          43);
    WriteFile(outside / "pic.gif", gif);
    WriteFile(outside / "style.css", "body { color: rgb(1, 2, 3); }");
    WriteFile(outside / "script.js", "window.outsideRan = true;");
    WriteFile(Host.Program / "DataEN/Help/pic.gif", gif);
    std::filesystem::create_symlink(outside / "pic.gif", Host.Program / "DataEN/Help/linked.gif");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(mkfifo((Host.Program / ("DataEN/Help/pipe" + std::to_string(i) + ".gif")).c_str(),
                         0644),
                  0);
    }
    const std::filesystem::path huge = Host.Program / "DataEN/Help/huge.gif";
    WriteFile(huge, gif);
    std::filesystem::resize_file(huge, 4ull * 1024 * 1024 * 1024);
    const auto image = [](const std::string& src) {
        return "<img src=\"" + src +
               "\" onload=\"document.title = 'loaded'\" onerror=\"document.title = 'refused'\">";
    };
    std::string pipes;
    for (int i = 0; i < 40; ++i) {
        pipes += "<img src=\"pipe" + std::to_string(i) + ".gif\">";
    }
    struct Row {
        const char* Name;
        std::string Body;
        std::string Seen;
    };
    const Row rows[] = {
        {"image of the manual", image("pic.gif"), "loaded"},
        {"image outside", image(FileUrl(outside / "pic.gif")), "refused"},
        {"missing image outside, told apart by nothing", image(FileUrl(outside / "none.gif")),
         "refused"},
        {"image linked out of the manual", image("linked.gif"), "refused"},
        {"40 pipes, then an image of the manual", pipes + image("pic.gif"), "loaded"},
        {"a pipe", image("pipe0.gif"), "refused"},
        {"a device as an image", image("file:///dev/urandom"), "refused"},
        {"a 4 GB image", image("huge.gif"), "refused"},
        {"stylesheet outside",
         "<link rel=\"stylesheet\" href=\"" + FileUrl(outside / "style.css") +
             "\"><script>onload = () => document.title = getComputedStyle(document.body).color =="
             " 'rgb(1, 2, 3)' ? 'loaded' : 'refused';</script>",
         "refused"},
        {"a device as a stylesheet",
         "<link rel=\"stylesheet\" href=\"file:///dev/zero\" onload=\"document.title = 'loaded'\""
         " onerror=\"document.title = 'refused'\">",
         "refused"},
        {"script outside",
         "<script src=\"" + FileUrl(outside / "script.js") +
             "\"></script><script>onload = () => document.title = window.outsideRan ? 'loaded' :"
             " 'refused';</script>",
         "refused"},
        {"frame outside",
         "<iframe src=\"" + FileUrl(outside / "style.css") +
             "\"></iframe><script>onload = () => { let d = null; try { d ="
             " frames[0].document.body.textContent; } catch (e) {} document.title = d &&"
             " d.includes('rgb') ? 'loaded' : 'refused'; };</script>",
         "refused"},
    };
    int page = 910;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        AddPage(page, "", row.Body);
        PeakMb = 0;
        ASSERT_TRUE(Host.Send("1 2 " + std::to_string(page) + " 0 0"));
        EXPECT_EQ(WaitForTitle(row.Seen, 10s), row.Seen);
        EXPECT_LT(PeakMb, 600) << "MB of the page process";
        ++page;
    }
    CloseAndCheckEveryProcessEnds();
}

// A page that asks for the viewer's results pages, in frames, as images or from a script, is
// refused before any search: commands keep being taken at once, even with a manual whose index
// takes seconds to build.
TEST_F(HostilePageTest, TheResultsSchemeAnswersOnlyTheViewersOwnPages) {
    std::string words;
    for (int i = 0; i < 3000; ++i) {
        words += "word" + std::to_string(i % 97) + " note ";
    }
    for (int i = 0; i < 2000; ++i) {
        WriteFile(Host.Program / ("DataEN/Help/EN" + std::to_string(3000 + i) + ".htm"),
                  "<h1>Page " + std::to_string(i) + "</h1><p>" + words + "</p>");
    }
    // A fresh query each time, every page matching it: the dearest search there is.
    std::string asks =
        "<script>let asked = 0; const ask = setInterval(() => {"
        " const query = 'sorvhelp-search://results/en?q=note+word' + (asked % 97) + '&n=' + asked;"
        " const frame = document.createElement('iframe'); frame.src = query;"
        " document.body.appendChild(frame); new Image().src = query;"
        " if (++asked == 60) clearInterval(ask); }, 50);</script>";
    asks += "<script>fetch('sorvhelp-search://results/en?q=word1').then(r => r.text())"
            ".then(t => document.title = 'fetched', e => document.title = 'refused');</script>";
    AddPage(905, "", asks);
    ASSERT_TRUE(Host.Send("1 2 905 0 0"));
    EXPECT_EQ(Session->WaitForUrl(FileUrl(Page(905))), FileUrl(Page(905)));
    // Anchors of the same page, so that the page goes on asking while the commands are taken.
    for (int anchor = 1; anchor <= 4; ++anchor) {
        EXPECT_TRUE(Host.Send("1 2 905 " + std::to_string(anchor) + " 0", 1s)) << anchor;
    }
    EXPECT_EQ(WaitForTitle("refused", 10s), "refused");
    for (int page : {15, 16, 4}) {
        EXPECT_TRUE(Host.Send("1 2 " + std::to_string(page) + " 0 0", 1s)) << page;
    }
    const std::string last = FileUrl(InstalledPage(Host.Program, false, 4));
    EXPECT_EQ(Session->WaitForUrl(last), last);
    EXPECT_EQ(Session->Urls(), std::vector<std::string>{last}) << "no frame of results loaded";
    CloseAndCheckEveryProcessEnds();
}

// A site's page that redirects to a local file shows the viewer's refusal, not the page before.
TEST_F(HostilePageTest, ARedirectToALocalFileShowsTheRefusal) {
    LoopbackSite site;
    const std::string target = FileUrl(Host.Root / "private.txt");
    WriteFile(Host.Root / "private.txt", "a private text file");
    AddPage(906, "<script>location.href = '" + site.Url("/redirect?" + target) + "';</script>");
    ASSERT_TRUE(Host.Send("1 2 906 0 0"));
    EXPECT_TRUE(site.WaitForRequest("/redirect?" + target, 10s));
    EXPECT_EQ(WaitForTitle(Refused, 10s), Refused);
    Session->Show(Host, 4);
    CloseAndCheckEveryProcessEnds();
}

// A close ends the viewer whatever the engine does: with the print dialog open, and with the find
// bar counting on a frozen page.
TEST_F(HostilePageTest, ACloseEndsTheViewerWithADialogOpenOrAFindOnAFrozenPage) {
    Session->Press("ctrl+p");
    ASSERT_TRUE(Session->WaitForDialog(Window, "Print")) << "no print dialog";
    CloseAndCheckEveryProcessEnds();

    Session.reset();
    Session.emplace(Display, Host);
    Window = Session->Window();
    ASSERT_NE(Window, 0u);
    AddPage(901, "", "<p>word</p><script>setTimeout(() => { while (true) {} }, 500);</script>");
    ASSERT_TRUE(Host.Send("1 2 901 0 0"));
    ASSERT_EQ(Session->WaitForUrl(FileUrl(Page(901)), 10s), FileUrl(Page(901)));
    usleep(1'000'000);
    Session->Press("ctrl+f");
    Session->Type("word");
    CloseAndCheckEveryProcessEnds();
}

} // namespace
} // namespace e2e
