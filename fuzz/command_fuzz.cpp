// The condensed command text reads as the whole text does, and one poll of a command file takes
// it and carries out exactly what the reader finds in it.
#include "channel/command_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Takes the viewer's part in a poll: it counts the calls and keeps the last arguments, so that no
// action, one page shown and a close can be told apart.
struct Recorder : CommandActions {
    void ShowPage(std::int16_t page, std::int16_t anchor) override {
        ++Calls;
        Page = page;
        Anchor = anchor;
    }
    void CloseViewer() override {
        ++Calls;
        Closed = true;
    }
    int Calls = 0;
    std::int16_t Page = 0;
    std::int16_t Anchor = 0;
    bool Closed = false;
};

bool Same(const HostCommand& a, const HostCommand& b) {
    return a.Command == b.Command && a.Language == b.Language && a.Page == b.Page &&
           a.Anchor == b.Anchor && a.Flags == b.Flags;
}

// The run's folder for the command file, under TMPDIR, removed when the run ends.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvhelp-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        Path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string Path;
};

const std::string& Folder() {
    static const ScratchFolder folder;
    return folder.Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CommandTextCondenser condenser;
    // Fed in uneven pieces, as reads from a file come.
    for (std::size_t at = 0; at < text.size(); at += 7) {
        condenser.Add(std::string_view(text).substr(at, 7));
    }
    const HostCommand whole = ReadHostCommand(text);
    // The two readings are compared only while the condensed text is shorter than its limit.
    if (condenser.Text().size() < CommandTextLimit &&
        !Same(ReadHostCommand(condenser.Text()), whole)) {
        std::abort();
    }

    const std::string path = Folder() + "/CmdHelp.dat";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    Recorder actions;
    // The poll must leave 77 standing when the command has no language or flags, which
    // value_or(77) checks below.
    std::int16_t language = 77;
    std::uint16_t flags = 77;
    PollCommandFile(path, language, flags, actions);
    // The file must be gone after one poll, whatever it held, and at most one action carried out.
    if (access(path.c_str(), F_OK) == 0 || actions.Calls > 1) {
        std::abort();
    }
    // The expected result is read from the condensed text, so inputs that reach the limit are
    // checked too.
    const HostCommand expected = ReadHostCommand(condenser.Text());
    const bool shows = expected.Command == ShowPageCommand && expected.Page;
    // A show command without a page must show nothing, while a missing anchor counts as 0.
    if (shows != (actions.Calls == 1 && !actions.Closed) ||
        (expected.Command == CloseCommand) != actions.Closed ||
        (shows &&
         (actions.Page != *expected.Page || actions.Anchor != expected.Anchor.value_or(0))) ||
        language != expected.Language.value_or(77) || flags != expected.Flags.value_or(77)) {
        std::abort();
    }
    return 0;
}
