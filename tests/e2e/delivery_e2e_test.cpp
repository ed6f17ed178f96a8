/*
 * Checks what a finished build delivers by running the real tools on it: the install tree, the
 * three Debian packages and the demo script. Each tool runs as a child process with a time limit,
 * and its results are read back from files, where a missing file mostly counts as empty text and
 * so fails the check that looks for content. Installs and packages go to temporary folders, but
 * the demo writes its screenshot in the build folder, so two runs on one build folder would
 * disturb each other.
 */
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace e2e {
namespace {

const std::filesystem::path SourceDir = PROJECT_SOURCE_DIR;
const std::filesystem::path BuildDir = PROJECT_BINARY_DIR;

// Runs from the source folder, which is why the demo test can name scripts/demo.sh by a relative
// path. Output is not captured here; callers that need it fill in ProcessOptions themselves.
ExitStatus RunCommand(std::vector<std::string> argv, Milliseconds timeout,
                      std::map<std::string, std::string> environment = {},
                      std::vector<std::string> unset = {}) {
    ProcessOptions options;
    options.Argv = std::move(argv);
    options.Environment = std::move(environment);
    options.UnsetEnvironment = std::move(unset);
    options.WorkingDirectory = SourceDir;
    return RunToEnd(options, timeout);
}

TEST(Delivery, InstallTreeHoldsProgramsIconsDesktopEntryManualAndReadme) {
    TempFolder prefix;
    // The --prefix option overrides the configured prefix, so the system is left alone and the
    // tree goes away with the temporary folder.
    ASSERT_EQ(
        RunCommand({"cmake", "--install", BuildDir.string(), "--prefix", prefix.Root().string()},
                   60s),
        (ExitStatus{0, 0}));
    for (const char* file : {
             "bin/sorvhelp",
             "bin/sorvhelpctl",
             ENGINE_MODULE_INSTALL_PATH,
             "share/applications/SorvHelp.desktop",
             "share/icons/hicolor/scalable/apps/SorvHelp.svg",
             "share/icons/hicolor/32x32/apps/SorvHelp.png",
             "share/sorvhelp/manual/DataFR/Aide/FR500.htm",
             "share/sorvhelp/manual/DataFR/Aide/glossaire.htm",
             "share/sorvhelp/manual/DataEN/Help/EN015.htm",
             "share/sorvhelp/manual/DataEN/Help/help.css",
             "share/doc/sorvhelp/README.md",
             "share/doc/sorvhelp/writing-the-manual.md",
         }) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
    }
    // The pkg-config file names the prefix installed to.
    const std::filesystem::path pc = prefix / HOST_LIBDIR / "pkgconfig/sorvhelp-host.pc";
    // Position 0 means the file begins with this line. The closing newline makes the match exact:
    // a prefix /tmp/a would not pass for /tmp/ab. A missing file gives npos, which is not 0.
    EXPECT_EQ(ReadFile(pc).value_or("").find("prefix=" + prefix.Path + "\n"), 0u);
    EXPECT_EQ(RunCommand({"desktop-file-validate",
                          (prefix / "share/applications/SorvHelp.desktop").string()},
                         10s),
              (ExitStatus{0, 0}));
    const std::string entry = ReadFile(prefix / "share/applications/SorvHelp.desktop").value();
    // The newlines on both sides make these whole-line matches, so a longer icon name or a
    // commented-out key does not count.
    EXPECT_NE(entry.find("\nIcon=SorvHelp\n"), std::string::npos);
    EXPECT_NE(entry.find("\nStartupWMClass=SorvHelp\n"), std::string::npos);
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);
}

// The viewer's package and the host library's two packages, each with its own files;
// host.package checks the library's packages further.
TEST(Delivery, DebianPackagesDependOnTheLibrariesTheyUseAndHoldTheirOwnFiles) {
    TempFolder output;
    ASSERT_EQ(RunCommand({"cpack", "-G", "DEB", "--config",
                          (BuildDir / "CPackConfig.cmake").string(), "-B", output.Root().string()},
                         300s),
              (ExitStatus{0, 0}));
    // Numbers the output files, so each read has its own and can never return the text of an
    // earlier one.
    int reads = 0;
    // The package goes last because dpkg-deb takes the archive after its action. A failed run is
    // recorded, but the text is still returned so that the caller's checks can print it.
    auto field = [&](const std::string& package, std::vector<std::string> argv) {
        const std::filesystem::path text = output / ("read" + std::to_string(++reads) + ".txt");
        ProcessOptions options;
        options.Argv = std::move(argv);
        options.Argv.push_back(package);
        options.OutputFile = text;
        EXPECT_EQ(RunToEnd(options, 10s), (ExitStatus{0, 0}));
        return ReadFile(text).value_or("");
    };
    // The version and architecture are part of the file names, so a change to either must be made
    // here too.
    const std::string viewer = (output / "sorvhelp_3.4.0_amd64.deb").string();
    const std::string runtime = (output / "libsorvhelp-host1_3.4.0_amd64.deb").string();
    const std::string dev = (output / "libsorvhelp-host-dev_3.4.0_amd64.deb").string();
    for (const std::string& package : {viewer, runtime, dev}) {
        ASSERT_TRUE(std::filesystem::is_regular_file(package)) << package;
    }

    const std::string viewerControl = field(viewer, {"dpkg-deb", "--field"});
    EXPECT_NE(viewerControl.find("libwxgtk-webview3.2"), std::string::npos) << viewerControl;
    EXPECT_NE(viewerControl.find("libc6"), std::string::npos) << viewerControl;
    const std::string viewerFiles = field(viewer, {"dpkg-deb", "--contents"});
    EXPECT_NE(viewerFiles.find("./usr/bin/sorvhelpctl"), std::string::npos) << viewerFiles;
    EXPECT_NE(viewerFiles.find("./usr/share/man/man1/sorvhelpctl.1.gz"), std::string::npos)
        << viewerFiles;
    // From here npos is the wanted result: the library's header and binaries belong to the other
    // two packages.
    EXPECT_EQ(viewerFiles.find("sorvhelp_host.h"), std::string::npos) << viewerFiles;
    EXPECT_EQ(viewerFiles.find("libsorvhelp-host"), std::string::npos) << viewerFiles;

    const std::string runtimeControl = field(runtime, {"dpkg-deb", "--field"});
    EXPECT_NE(runtimeControl.find("libstdc++6"), std::string::npos) << runtimeControl;
    EXPECT_EQ(runtimeControl.find("libwx"), std::string::npos) << runtimeControl;
    // The blank after the name picks out the link, listed as "name -> target"; a file with a
    // longer version suffix would not match.
    EXPECT_NE(field(runtime, {"dpkg-deb", "--contents"}).find("/libsorvhelp-host.so.1 "),
              std::string::npos);
    const std::string devFiles = field(dev, {"dpkg-deb", "--contents"});
    // Entries starting with "./usr" fix the whole path, while the two starting with "/" match
    // under whichever library folder the build uses.
    for (const char* file :
         {"./usr/include/sorvhelp_host.h", "/pkgconfig/sorvhelp-host.pc",
          "/SorvHelpHostConfig.cmake", "./usr/share/doc/libsorvhelp-host-dev/copyright"}) {
        EXPECT_NE(devFiles.find(file), std::string::npos) << file << "\n" << devFiles;
    }
    for (const char* file : {"/bin/", "/share/sorvhelp/", "/share/doc/sorvhelp/", "/share/man/man1",
                             "/share/applications/", "/share/icons/"}) {
        EXPECT_EQ(devFiles.find(file), std::string::npos) << file << "\n" << devFiles;
    }

    // Debian's checks, pedantic ones included, find nothing in any of them.
    struct Checked {
        const char* Name;
        const std::string& Package;
    };
    for (const Checked& checked :
         {Checked{"viewer", viewer}, Checked{"runtime", runtime}, Checked{"dev", dev}}) {
        SCOPED_TRACE(checked.Name);
        const std::filesystem::path report = output / (std::string(checked.Name) + "-lintian.txt");
        ProcessOptions lintian;
        // A display limit of 0 makes lintian print every tag instead of cutting off repeated ones.
        lintian.Argv = {"lintian", "--pedantic", "--tag-display-limit", "0", checked.Package};
        lintian.OutputFile = report;
        RunToEnd(lintian, 300s);
        const std::optional<std::string> tags = ReadFile(report);
        ASSERT_NE(tags, std::nullopt);
        // Lintian starts a tag line with its severity: error, warning or pedantic. The whole
        // report is printed on failure, so the tag can be read there.
        for (const char* severity : {"E: ", "W: ", "P: "}) {
            EXPECT_EQ(tags->find(severity), std::string::npos) << *tags;
        }
    }
}

// Pixels of the manual's heading rule (help.css, #E0B800) on a screenshot: a page of the manual
// shows it, an empty view or the viewer's own pages do not.
int ManualRulePixels(const std::filesystem::path& screenshot) {
    const std::filesystem::path colours = screenshot.parent_path() / "colours.txt";
    ProcessOptions count;
    count.Argv = {"convert", screenshot.string(), "-format", "%c", "histogram:info:-"};
    count.OutputFile = colours;
    // Both demo rows use the same folder, so an old count must go before convert runs, or a failed
    // run would return it.
    std::filesystem::remove(colours);
    EXPECT_EQ(RunToEnd(count, 30s), (ExitStatus{0, 0}));
    const std::string histogram = ReadFile(colours).value_or("");
    // #E0B800 in decimal is 224, 184, 0. Only pixels of exactly this colour count, not blended
    // edges.
    const std::size_t found = histogram.find("(224,184,0)");
    if (found == std::string::npos) {
        return 0;
    }
    // Each histogram line starts with its pixel count, so the search goes back to the line's
    // start; npos means the colour is on the first line. For "  1200: (224,184,0)" atoi skips the
    // blanks, stops at the colon and returns 1200.
    const std::size_t line = histogram.rfind('\n', found);
    return std::atoi(histogram.c_str() + (line == std::string::npos ? 0 : line + 1));
}

TEST(Delivery, DemoRunsHeadlessAndSavesAScreenshotOfThePage) {
    struct Row {
        const char* Name;
        const char* Page;
        ExitStatus Expected;
        bool ManualShown;
    };
    // The missing page must make the demo exit with 1, yet a valid screenshot is still required of
    // both rows.
    const Row rows[] = {
        {"page 15", "15", {0, 0}, true},
        {"a page the manual lacks", "77", {1, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::filesystem::path screenshot = BuildDir / "demo/screenshot.png";
        // Without this, a picture from the previous row or an earlier run could pass for this one.
        std::filesystem::remove(screenshot);
        // A fresh HOME, without the XDG folders that would point elsewhere: the demo writes in
        // its build folder only.
        TempFolder home;
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they are unset for French to apply.
        // Unsetting the two display variables keeps the demo off the desktop of whoever runs the
        // test.
        EXPECT_EQ(
            RunCommand({"scripts/demo.sh"}, 300s,
                       {{"BUILD_DIR", BuildDir.string()},
                        {"HOME", home.Path},
                        {"LANG", "fr_FR.UTF-8"},
                        {"DEMO_PAGE", row.Page}},
                       {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "XDG_CACHE_HOME",
                        "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}),
            row.Expected);
        std::vector<std::string> written;
        // The iterator yields folders as well as files, so even an empty folder left in HOME fails
        // the check.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root())) {
            written.push_back(std::filesystem::relative(entry.path(), home.Root()).string());
        }
        EXPECT_EQ(written, std::vector<std::string>{});
        const std::string png = ReadFile(screenshot).value_or("");
        ASSERT_GT(png.size(), 8u);
        // These eight bytes are the signature that opens every PNG file.
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // Compared as a truth value, so the row for the missing page fails if the manual's rule
        // does appear.
        EXPECT_EQ(ManualRulePixels(screenshot) > 0, row.ManualShown);
    }
}

} // namespace
} // namespace e2e
