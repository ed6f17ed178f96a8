#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace e2e {
namespace {

const std::filesystem::path SourceDir = PROJECT_SOURCE_DIR;
const std::filesystem::path BuildDir = PROJECT_BINARY_DIR;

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
    TempDir prefix;
    ASSERT_EQ(
        RunCommand({"cmake", "--install", BuildDir.string(), "--prefix", prefix.Path().string()},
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
         }) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
    }
    EXPECT_EQ(RunCommand({"desktop-file-validate",
                          (prefix / "share/applications/SorvHelp.desktop").string()},
                         10s),
              (ExitStatus{0, 0}));
    const std::string entry = ReadFile(prefix / "share/applications/SorvHelp.desktop").value();
    EXPECT_NE(entry.find("\nIcon=SorvHelp\n"), std::string::npos);
    EXPECT_NE(entry.find("\nStartupWMClass=SorvHelp\n"), std::string::npos);
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);
}

// The viewer's package and the host library's development package, each with its own files.
TEST(Delivery, DebianPackagesDependOnTheLibrariesTheyUseAndHoldTheirOwnFiles) {
    TempDir output;
    ASSERT_EQ(RunCommand({"cpack", "-G", "DEB", "--config",
                          (BuildDir / "CPackConfig.cmake").string(), "-B", output.Path().string()},
                         300s),
              (ExitStatus{0, 0}));
    int reads = 0;
    auto field = [&](const std::string& package, std::vector<std::string> argv) {
        const std::filesystem::path text = output / ("read" + std::to_string(++reads) + ".txt");
        ProcessOptions options;
        options.Argv = std::move(argv);
        options.Argv.push_back(package);
        options.OutputFile = text;
        EXPECT_EQ(RunToEnd(options, 10s), (ExitStatus{0, 0}));
        return ReadFile(text).value_or("");
    };
    const std::string viewer = (output / "sorvhelp_3.4.0_amd64.deb").string();
    const std::string host = (output / "libsorvhelp-host-dev_3.4.0_amd64.deb").string();
    ASSERT_TRUE(std::filesystem::is_regular_file(viewer));
    ASSERT_TRUE(std::filesystem::is_regular_file(host));

    const std::string viewerControl = field(viewer, {"dpkg-deb", "--field"});
    EXPECT_NE(viewerControl.find("libwxgtk-webview3.2"), std::string::npos) << viewerControl;
    EXPECT_NE(viewerControl.find("libc6"), std::string::npos) << viewerControl;
    const std::string viewerFiles = field(viewer, {"dpkg-deb", "--contents"});
    EXPECT_NE(viewerFiles.find("./usr/bin/sorvhelpctl"), std::string::npos) << viewerFiles;
    EXPECT_EQ(viewerFiles.find("sorvhelp_host.h"), std::string::npos) << viewerFiles;
    EXPECT_EQ(viewerFiles.find("libsorvhelp-host"), std::string::npos) << viewerFiles;

    const std::string hostControl = field(host, {"dpkg-deb", "--field"});
    EXPECT_NE(hostControl.find("libstdc++6"), std::string::npos) << hostControl;
    EXPECT_EQ(hostControl.find("libwx"), std::string::npos) << hostControl;
    const std::string hostFiles = field(host, {"dpkg-deb", "--contents"});
    for (const char* file : {"./usr/include/sorvhelp_host.h", "/libsorvhelp-host.so.1 ",
                             "/pkgconfig/sorvhelp-host.pc", "/SorvHelpHostConfig.cmake"}) {
        EXPECT_NE(hostFiles.find(file), std::string::npos) << file << "\n" << hostFiles;
    }
    for (const char* file : {"/bin/", "/share/"}) {
        EXPECT_EQ(hostFiles.find(file), std::string::npos) << file << "\n" << hostFiles;
    }
}

TEST(Delivery, DemoRunsHeadlessAndSavesAScreenshot) {
    const std::filesystem::path screenshot = BuildDir / "demo/screenshot.png";
    std::filesystem::remove(screenshot);
    EXPECT_EQ(RunCommand({"scripts/demo.sh"}, 300s,
                         {{"BUILD_DIR", BuildDir.string()}, {"LANG", "fr_FR.UTF-8"}},
                         {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES"}),
              (ExitStatus{0, 0}));
    const std::string png = ReadFile(screenshot).value_or("");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(png.size(), 10'000u) << "an empty screen compresses to almost nothing";
}

} // namespace
} // namespace e2e
