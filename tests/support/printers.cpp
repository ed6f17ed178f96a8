/*
 * Turns the project's value types into readable text on a stream, through overloads that
 * GoogleTest finds by argument-dependent lookup. Structures write their type's name and then their
 * fields in braces, while enumerations pass a table of names to one shared helper. A value that
 * holds other printable values calls their overloads, so a menu entry shows its key and edit by
 * name.
 */
#include "support/printers.h"

#include <iterator>
#include <string_view>

namespace {

// The enumerator's name, from a table in the enumeration's order.
template <typename Enum, std::size_t Size>
void PrintName(Enum value, const std::string_view (&names)[Size], std::ostream* out) {
    const auto index = static_cast<std::size_t>(value);
    // A value past the table prints as its number: with the twelve names of ReaderKey, 11 prints
    // Forward and 12 prints (12). A negative value becomes a huge index in the cast and also lands
    // in the else branch.
    if (index < Size) {
        *out << names[index];
    } else {
        *out << "(" << index << ")";
    }
}

} // namespace

void PrintTo(const ButtonBounds& bounds, std::ostream* out) {
    *out << "ButtonBounds{left " << bounds.Left << ", top " << bounds.Top << ", width "
         << bounds.Width << ", height " << bounds.Height << "}";
}

void PrintTo(const Placement& placement, std::ostream* out) {
    *out << "Placement{" << FormatPlacement(placement) << "}";
}

void PrintTo(const ScreenSize& size, std::ostream* out) {
    *out << "ScreenSize{" << size.Width << "x" << size.Height << "}";
}

void PrintTo(const FindProgress& progress, std::ostream* out) {
    *out << "FindProgress{" << progress.Current << " of " << progress.Count << "}";
}

void PrintTo(const FileIdentity& identity, std::ostream* out) {
    *out << "FileIdentity{device " << identity.Device << ", inode " << identity.Inode << ", birth "
         << identity.Birth << "}";
}

void PrintTo(const MenuEntry& entry, std::ostream* out) {
    *out << "MenuEntry{";
    PrintTo(entry.Key, out);
    *out << ", ";
    PrintTo(entry.Edit, out);
    *out << ", \"" << entry.Label << "\"}";
}

void PrintTo(ReaderKey key, std::ostream* out) {
    // The position is the enumerator's value, so a name left out in the middle would shift all
    // later ones; the size is deduced from the list.
    static const std::string_view names[] = {
        "None",   "Find",    "FindNext",  "FindPrevious", "SearchAllPages", "CloseFind",
        "ZoomIn", "ZoomOut", "ZoomReset", "Print",        "Back",           "Forward"};
    PrintName(key, names, out);
}

void PrintTo(EngineEdit edit, std::ostream* out) {
    static const std::string_view names[] = {"None", "Copy", "CopyLink", "SelectAll"};
    PrintName(edit, names, out);
}

void PrintTo(PageTrouble trouble, std::ostream* out) {
    static const std::string_view names[] = {"NotThere", "Refused", "Unresponsive",
                                             "TooMuchMemory"};
    PrintName(trouble, names, out);
}

void PrintTo(PageProcessWatchdog::Action action, std::ostream* out) {
    static const std::string_view names[] = {"None", "Probe", "End"};
    PrintName(action, names, out);
}

void PrintTo(PageProcessWatchdog::Ending ending, std::ostream* out) {
    static const std::string_view names[] = {"ByViewer", "OverMemoryLimit", "Crashed"};
    PrintName(ending, names, out);
}

void PrintTo(const PageProcessWatchdog::Recovery& recovery, std::ostream* out) {
    *out << "Recovery{\"" << recovery.Url << "\", ";
    // An empty Trouble means the page came back, so it is dereferenced only when set.
    if (recovery.Trouble) {
        PrintTo(*recovery.Trouble, out);
    } else {
        *out << "loaded again";
    }
    *out << "}";
}

void PrintTo(const ManualSearch::PageStamp& stamp, std::ostream* out) {
    *out << "PageStamp{\"" << stamp.Name << "\", " << stamp.Size << " bytes, modified "
         << stamp.Modified << "}";
}

// Typed "runs" with stem "run" and Prefix set prints ReaderWord{"runs" as "run", a prefix}.
void PrintTo(const ReaderWord& word, std::ostream* out) {
    *out << "ReaderWord{\"" << word.Typed << "\" as \"" << word.Stem << "\""
         << (word.Prefix ? ", a prefix" : "") << "}";
}
