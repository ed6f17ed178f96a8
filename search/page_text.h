#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A run of Body: Start and Size in bytes.
struct TextSpan {
    std::size_t Start = 0;
    std::size_t Size = 0;
};

// What a manual page says, as UTF-8 text for the index: its title (the first top-level heading,
// else the <title> element) and the text of its body, that heading left out. Scripts, styles and
// every element that the writer marked data-search="skip" (the navigation and footers that every
// page repeats) are left out, so that they do not make every page match.
struct PageText {
    std::string Title;
    std::string Body;
    // The text of the body's headings (h1 to h6), the title's aside, one blank between them.
    std::string Headings;
    // Body cut where its elements break the text (paragraphs, items, cells), in order, blanks
    // trimmed: what a search compares between pages to find the blocks that most pages repeat.
    std::vector<TextSpan> Blocks;
};

// Whether a block of text on pagesWithIt of a manual's pages is one that most pages repeat (a
// menu, a footer): on more than half of them, and on three at least.
bool RepeatedOnMostPages(std::size_t pagesWithIt, std::size_t pages);

// Leaves out of each page's Body (and Blocks) every block that most of the pages repeat, as
// RepeatedOnMostPages tells: what the writer left unmarked of the navigation and footers.
void LeaveOutRepeatedBlocks(std::vector<PageText>& pages);

// A place in the page's source: a line and a column counted in characters, both from 1.
struct SourcePlace {
    int Line = 1;
    int Column = 1;
};

// An address the page names, as written (entities decoded), and where its value stands.
struct PageReference {
    enum class Kind { Link, Image, Stylesheet, Script, Frame, Media };
    Kind What = Kind::Link;
    std::string Target;
    SourcePlace Place;
};

// An id, or the name of an <a>, that a fragment can point at.
struct PageAnchor {
    std::string Name;
    SourcePlace Place;
};

// The text of an element that holds text but no other block, where search would index it.
struct PageBlock {
    std::string Text;
    SourcePlace Place;
};

// A mistake in a page's markup, one a browser reads its own way, and where it stands.
struct MarkupProblem {
    enum class Kind {
        // Name's start tag at Place has no end tag of its own; Other is where the element was
        // ended for it: by the tag By, or by the end of the page (Other.Line 0).
        LeftOpen,
        // The end tag of Name at Place closes no open element; when By is given, the start tag
        // By at Other ended it before (a list ends a paragraph).
        StrayEndTag,
        // The end tag of Name at Place is passed over: By, opened inside Name at Other, is open.
        EndTagIgnored,
        UnknownElement,
        // A named character reference "&Name;" that no browser decodes.
        UnknownEntity,
        // The attribute Name is given twice in the tag at Place.
        DuplicateAttribute,
        // A comment from Place that never ends: the browser hides the rest of the page.
        UnclosedComment,
        // An <img> with no alt attribute; Name is its src.
        ImageWithoutAlt,
    };
    Kind What = Kind::LeftOpen;
    std::string Name;
    SourcePlace Place;
    std::string By;
    SourcePlace Other{0, 0};
};

// Everything the manual's checker needs of a page, from the same parse as its text.
struct PageReading {
    PageText Text;
    // Declared where a browser looks for it, among the first DeclarationWindow bytes.
    std::string DeclaredCharset;
    // A charset declared past those bytes only, and where (Line 0 when there is none): the engine
    // changes to it when it meets it, and so does the reading, but a browser may first read the
    // page in another.
    std::string LateCharset;
    SourcePlace LateCharsetPlace{0, 0};
    std::vector<MarkupProblem> Problems;
    // Where the bytes stop being UTF-8 in a page declared UTF-8; Line 0 when they do not.
    SourcePlace InvalidUtf8{0, 0};
    bool HasTitle = false;
    std::string TitleElement;
    SourcePlace TitlePlace;
    std::vector<PageReference> References;
    std::vector<PageAnchor> Anchors;
    std::vector<PageBlock> Blocks;
};

// A byte order mark (UTF-8, UTF-16 little or big endian) decides the page's charset; without one,
// the page's charset is the one it declares; a page that declares none is UTF-8 when its bytes
// are valid UTF-8 and Windows-1252 otherwise. Broken markup is read as a browser would, and text
// however deep in nested elements is kept.
PageText ExtractPageText(std::string_view html);

// The page's text and, read from the same document, its addresses, anchors, title, blocks and
// the problems of its markup. Read as the view reads it: elements however deep are read.
PageReading ReadPage(std::string_view html);

// Where a browser looks for a page's declaration of its charset (the standard's prescan).
inline constexpr std::size_t DeclarationWindow = 1024;

// The charset a page declares in a <meta> element among its first DeclarationWindow bytes,
// lowercased; empty when it declares none.
std::string DeclaredCharset(std::string_view html);

// The text after a byte order mark, as UTF-8: UTF-8 kept, UTF-16 converted (an unpaired
// surrogate becomes U+FFFD); nothing when the text starts with no mark.
std::optional<std::string> Utf8FromMarkedText(std::string_view text);
