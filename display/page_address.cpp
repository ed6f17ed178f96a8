/*
 * Turns a language, page code and anchor into the address to show. ResolvePageDisplay picks the
 * profile, tests for the manual's probe page, and hands the result to PageAddress, which builds a
 * local path or a web address.
 */
#include "display/page_address.h"

#include "common/file_access.h"
#include "common/file_names.h"

#include <cstdio>

std::string ZeroPadded3(int value) {
    // A 32-bit int needs at most 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

std::string PageAddress(const LanguageProfile& profile, std::string_view programDir,
                        bool manualInstalled, std::int16_t page, std::int16_t anchor) {
    std::string address;
    if (page <= -1 && page >= -5) {
        // Code -1 reads index 0 and -5 index 4, whether or not the manual is installed.
        const WebTarget& target = profile.WebTargets[static_cast<std::size_t>(-page - 1)];
        address.append(target.Root).append(target.Path);
    } else {
        if (manualInstalled) {
            address = JoinPath(programDir, profile.InstalledFolder);
        } else {
            address.append(profile.OnlineManual.Root).append(profile.OnlineManual.Path);
        }
        if (page == GlossaryPage) {
            address.append(profile.GlossaryFile);
        } else {
            // Page 12 in French gives "FR012.htm".
            address.append(profile.PageFilePrefix).append(ZeroPadded3(page)).append(".htm");
        }
    }
    if (anchor != 0) {
        // Anchor 7 gives "#L007", on web targets too; 0 means no anchor.
        address.append("#L").append(ZeroPadded3(anchor));
    }
    return address;
}

bool ManualInstalled(const LanguageProfile& profile, std::string_view programDir) {
    // Only a regular file counts, opened without blocking: a pipe there must not hold the window.
    const auto opened = [](std::string_view) { return false; };
    return ReadFileChunks(JoinPath(programDir, profile.ProbeFile), opened, FinalLink::Followed) ==
           FileState::Regular;
}

PageDisplay ResolvePageDisplay(std::int16_t language, std::string_view programDir,
                               std::int16_t page, std::int16_t anchor) {
    const LanguageProfile& profile = ProfileFor(language);
    const bool installed = ManualInstalled(profile, programDir);
    return {&profile, PageAddress(profile, programDir, installed, page, anchor)};
}

std::int16_t ContentsPageFor(std::uint16_t contentsFlags) {
    // Tested first, so flags 6 give page 1.
    if (contentsFlags & 2) {
        return ContentsPageOfFlag2;
    }
    if (contentsFlags & 4) {
        return ContentsPageOfFlag4;
    }
    return ContentsPageOfNoFlag;
}
