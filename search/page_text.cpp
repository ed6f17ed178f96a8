#include "search/page_text.h"

#include "common/text.h"
#include "common/windows1252.h"
#include "search/page_markup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

bool Named(const xmlNode* node, const char* name) {
    return node->name != nullptr &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool Skipped(const xmlNode* node) {
    if (Named(node, "script") || Named(node, "style") || Named(node, "head") ||
        Named(node, "noscript") || Named(node, "template")) {
        return true;
    }
    xmlChar* mark = xmlGetProp(node, reinterpret_cast<const xmlChar*>("data-search"));
    const bool skip =
        mark != nullptr && xmlStrcasecmp(mark, reinterpret_cast<const xmlChar*>("skip")) == 0;
    xmlFree(mark);
    return skip;
}

// Inline elements run on with the text around them; every other element is a word boundary.
bool Inline(const xmlNode* node) {
    static const char* const names[] = {
        "a", "abbr", "b",    "bdi",   "bdo",  "cite",   "code", "dfn", "em",   "i", "kbd", "mark",
        "q", "s",    "samp", "small", "span", "strong", "sub",  "sup", "time", "u", "var"};
    return std::any_of(std::begin(names), std::end(names),
                       [node](const char* name) { return Named(node, name); });
}

// Appends text with runs of white space made one blank.
void AppendText(std::string& out, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        // Control characters are blanks: the excerpts use two of them as marks.
        const bool blank = static_cast<unsigned char>(*c) <= ' ' || *c == '\x7F';
        if (blank) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += *c;
        }
    }
}

void Boundary(std::string& out, std::vector<std::size_t>* breaks = nullptr) {
    if (!out.empty() && out.back() != ' ') {
        out += ' ';
    }
    if (breaks != nullptr && (breaks->empty() || breaks->back() != out.size())) {
        breaks->push_back(out.size());
    }
}

bool Heading(const xmlNode* node) {
    return node->name != nullptr && (node->name[0] == 'h' || node->name[0] == 'H') &&
           node->name[1] >= '1' && node->name[1] <= '6' && node->name[2] == '\0';
}

// Text under first and its siblings, leftOut and its content aside. Pages may nest elements far
// deeper than a call stack goes, so the tree is walked with a stack of its own: each element on it
// is closed (a boundary after it) once its children are done.
// breaks, when given, gets the offsets in out where a block ends or starts; headings, when given,
// gets the text of each heading met.
void CollectText(const xmlNode* first, std::string& out, const xmlNode* leftOut = nullptr,
                 std::vector<std::size_t>* breaks = nullptr, std::string* headings = nullptr) {
    std::vector<const xmlNode*> open;
    std::vector<std::size_t> headingStarts;
    const xmlNode* node = first;
    while (node != nullptr || !open.empty()) {
        if (node == nullptr) {
            const xmlNode* closed = open.back();
            open.pop_back();
            if (!Inline(closed)) {
                Boundary(out, breaks);
            }
            if (headings != nullptr && Heading(closed)) {
                const std::size_t start = headingStarts.back();
                headingStarts.pop_back();
                Boundary(*headings);
                headings->append(out, start, out.size() - start);
            }
            node = closed->next;
            continue;
        }
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            AppendText(out, reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ELEMENT_NODE && !Skipped(node) && node != leftOut) {
            if (!Inline(node)) {
                Boundary(out, breaks);
            }
            if (headings != nullptr && Heading(node)) {
                headingStarts.push_back(out.size());
            }
            open.push_back(node);
            node = node->children;
            continue;
        }
        node = node->next;
    }
}

// The first element named name in document order, not looking inside skipped parts (but inside
// the head, for the title).
const xmlNode* FindElement(const xmlNode* first, const char* name) {
    std::vector<const xmlNode*> open;
    const xmlNode* node = first;
    while (node != nullptr || !open.empty()) {
        if (node == nullptr) {
            node = open.back()->next;
            open.pop_back();
            continue;
        }
        if (node->type == XML_ELEMENT_NODE) {
            if (Named(node, name)) {
                return node;
            }
            if (node->children != nullptr && (!Skipped(node) || Named(node, "head"))) {
                open.push_back(node);
                node = node->children;
                continue;
            }
        }
        node = node->next;
    }
    return nullptr;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string TextOf(const xmlNode* element, const xmlNode* leftOut = nullptr) {
    std::string text;
    if (element != nullptr) {
        CollectText(element->children, text, leftOut);
    }
    return Trimmed(std::move(text));
}

bool IsWindows1252Family(const std::string& charset) {
    return charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" ||
           charset == "latin1" || charset == "iso_8859-1" || charset == "us-ascii" ||
           charset == "ascii";
}

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

bool HasAttribute(const xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// Places in the source given to the parser. The parser tells the line where a start tag ends;
// the tag itself is the next one of its name in the source after the last one found, as elements
// of one name come in the source's order (an element the parser implied has no tag, and stands at
// the start of its line).
class SourceMap {
  public:
    // lower: source lowercased, when already made.
    explicit SourceMap(std::string_view source, std::string lower = {})
        : Source(source),
          Lower(lower.size() == source.size() ? std::move(lower) : AsciiLowered(source)) {
        LineStarts.push_back(0);
        for (std::size_t at = 0; at < source.size(); ++at) {
            if (source[at] == '\n') {
                LineStarts.push_back(at + 1);
            }
        }
    }

    std::size_t ElementStart(const xmlNode* node) {
        const long line = xmlGetLineNo(node);
        const std::string tag = "<" + AsciiLowered(reinterpret_cast<const char*>(node->name));
        std::size_t& cursor = Cursors[tag];
        for (std::size_t found = Lower.find(tag, cursor); found != std::string::npos;
             found = Lower.find(tag, found + 1)) {
            const std::size_t after = found + tag.size();
            if (after < Lower.size() && std::isalnum(static_cast<unsigned char>(Lower[after]))) {
                continue;
            }
            if (line > 0 && LineOf(found) > line) {
                break;
            }
            cursor = found + 1;
            return found;
        }
        return line > 0 ? LineStarts[std::min<std::size_t>(line, LineStarts.size()) - 1] : 0;
    }

    // Where an attribute's value stands in the tag that starts at element; the tag's start when
    // it is written otherwise (with entities, say).
    std::size_t ValueStart(std::size_t element, std::string_view value) const {
        const std::size_t end = Source.find('>', element);
        const std::size_t found =
            value.empty() ? std::string_view::npos : Source.find(value, element);
        return found != std::string_view::npos && (end == std::string_view::npos || found < end)
                   ? found
                   : element;
    }

    SourcePlace PlaceOf(std::size_t offset) const {
        const auto line = static_cast<std::size_t>(LineOf(offset));
        int column = 1;
        for (std::size_t at = LineStarts[line - 1]; at < offset && at < Source.size(); ++at) {
            // Continuation bytes of UTF-8 do not start a character.
            column += (static_cast<unsigned char>(Source[at]) & 0xC0) != 0x80;
        }
        return {static_cast<int>(line), column};
    }

  private:
    long LineOf(std::size_t offset) const {
        return std::upper_bound(LineStarts.begin(), LineStarts.end(), offset) - LineStarts.begin();
    }

    std::string_view Source;
    std::string Lower;
    std::vector<std::size_t> LineStarts;
    std::map<std::string, std::size_t> Cursors;
};

struct ReferenceRule {
    const char* Element;
    const char* Attribute;
    PageReference::Kind What;
};

constexpr ReferenceRule ReferenceRules[] = {
    {"a", "href", PageReference::Kind::Link},       {"area", "href", PageReference::Kind::Link},
    {"img", "src", PageReference::Kind::Image},     {"script", "src", PageReference::Kind::Script},
    {"iframe", "src", PageReference::Kind::Frame},  {"frame", "src", PageReference::Kind::Frame},
    {"source", "src", PageReference::Kind::Media},  {"audio", "src", PageReference::Kind::Media},
    {"video", "src", PageReference::Kind::Media},   {"video", "poster", PageReference::Kind::Image},
    {"embed", "src", PageReference::Kind::Media},   {"track", "src", PageReference::Kind::Media},
    {"object", "data", PageReference::Kind::Media},
};

PageReference::Kind LinkElementKind(const xmlNode* node) {
    const std::string rel = " " + AsciiLowered(Attribute(node, "rel")) + " ";
    if (rel.find(" stylesheet ") != std::string::npos) {
        return PageReference::Kind::Stylesheet;
    }
    return rel.find(" icon ") != std::string::npos ? PageReference::Kind::Image
                                                   : PageReference::Kind::Link;
}

// Every element in the source's order, the head and the skipped parts included: what the page
// names and defines. Blocks are taken only where search reads: an element that is not inline and
// holds no such element, as search's text breaks there. Walked with a stack of its own, as pages
// may nest elements deeper than a call stack goes.
void CollectDetails(const xmlNode* first, SourceMap& source, PageReading& reading) {
    struct Open {
        const xmlNode* Node;
        bool Searched;
        bool Skipped;
        // Whether an element under it, search's text aside, breaks the text into blocks.
        bool HoldsBlock;
        std::size_t Start;
    };
    std::vector<Open> open;
    const xmlNode* node = first;
    while (node != nullptr || !open.empty()) {
        if (node == nullptr) {
            const Open done = open.back();
            open.pop_back();
            if (done.Searched && !Inline(done.Node) && !done.HoldsBlock) {
                if (std::string text = TextOf(done.Node); !text.empty()) {
                    reading.Blocks.push_back({std::move(text), source.PlaceOf(done.Start)});
                }
            }
            if (!open.empty() && !done.Skipped && (!Inline(done.Node) || done.HoldsBlock)) {
                open.back().HoldsBlock = true;
            }
            node = done.Node->next;
            continue;
        }
        if (node->type != XML_ELEMENT_NODE) {
            node = node->next;
            continue;
        }
        const std::size_t start = source.ElementStart(node);
        const auto place = [&](const std::string& value) {
            return source.PlaceOf(source.ValueStart(start, value));
        };
        if (Named(node, "title") && !reading.HasTitle) {
            reading.HasTitle = true;
            reading.TitleElement = TextOf(node);
            reading.TitlePlace = source.PlaceOf(start);
        }
        if (HasAttribute(node, "id")) {
            const std::string id = Attribute(node, "id");
            reading.Anchors.push_back({id, place(id)});
        }
        if (Named(node, "a") && HasAttribute(node, "name")) {
            const std::string name = Attribute(node, "name");
            reading.Anchors.push_back({name, place(name)});
        }
        if (Named(node, "link") && HasAttribute(node, "href")) {
            const std::string target = Attribute(node, "href");
            reading.References.push_back({LinkElementKind(node), target, place(target)});
        }
        for (const ReferenceRule& rule : ReferenceRules) {
            if (Named(node, rule.Element) && HasAttribute(node, rule.Attribute)) {
                const std::string target = Attribute(node, rule.Attribute);
                reading.References.push_back({rule.What, target, place(target)});
            }
        }
        const bool skipped = Skipped(node);
        open.push_back(
            {node, (open.empty() || open.back().Searched) && !skipped, skipped, false, start});
        node = node->children;
    }
}

struct CharsetDeclaration {
    std::string Charset;
    std::size_t At = std::string_view::npos;
};

// The first <meta> from html's start that declares a charset and starts before end, comments
// passed over as a browser's prescan passes them: <meta charset=X> or the http-equiv form's
// content="...; charset=X".
CharsetDeclaration FindCharsetDeclaration(std::string_view html, std::size_t end) {
    end = std::min(end, html.size());
    for (std::size_t at = html.find('<'); at < end; at = html.find('<', at + 1)) {
        if (html.compare(at, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", at + 4);
            if (close == std::string_view::npos) {
                break;
            }
            at = close + 2;
            continue;
        }
        if (!StartsWithNoCase(html.substr(at), "<meta") || at + 5 >= html.size() ||
            std::isalnum(static_cast<unsigned char>(html[at + 5]))) {
            continue;
        }
        const std::string tag = AsciiLowered(html.substr(at, html.find('>', at) - at));
        const std::size_t name = tag.find("charset");
        if (name == std::string::npos) {
            continue;
        }
        std::size_t start = name + 7;
        while (start < tag.size() && (tag[start] == ' ' || tag[start] == '=' || tag[start] == '"' ||
                                      tag[start] == '\'')) {
            ++start;
        }
        std::size_t stop = start;
        while (stop < tag.size() &&
               (std::isalnum(static_cast<unsigned char>(tag[stop])) || tag[stop] == '-' ||
                tag[stop] == '_' || tag[stop] == ':' || tag[stop] == '.')) {
            ++stop;
        }
        if (stop > start) {
            return {tag.substr(start, stop - start), at};
        }
    }
    return {};
}

// The place of an offset in text, counted as SourceMap counts it; for the one place of a page that
// is found before it is parsed.
SourcePlace PlaceIn(std::string_view text, std::size_t offset) {
    SourcePlace place;
    for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
        if (text[at] == '\n') {
            ++place.Line;
            place.Column = 1;
        } else {
            place.Column += (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        }
    }
    return place;
}

} // namespace

std::optional<std::string> Utf8FromMarkedText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::string(text.substr(3));
    }
    const bool little = text.starts_with("\xFF\xFE");
    if (!little && !text.starts_with("\xFE\xFF")) {
        return std::nullopt;
    }
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(text[at]);
        const auto second = static_cast<unsigned char>(text[at + 1]);
        return static_cast<std::uint32_t>(little ? first | second << 8 : first << 8 | second);
    };
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t at = 2; at + 1 < text.size(); at += 2) {
        std::uint32_t code = unit(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < text.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | code >> 18);
            utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::string DeclaredCharset(std::string_view html) {
    return FindCharsetDeclaration(html, DeclarationWindow).Charset;
}

namespace {

// A byte order mark decides the charset over any declaration, as in a browser. Pages in the
// Windows-1252 family are converted here, since a libxml2 built without iconv knows Latin-1 but
// not Windows-1252; any other declared charset is left to libxml2. source is what the parser was
// given. Deep lifts the parser's limit of 256 nested elements (its huge option), so that text
// deep in a page is kept as the view shows it; a page is at most ManualFileLimit bytes.
Document ParsePage(std::string_view html, std::string declared, std::string& converted,
                   std::string_view& source, bool deep = false, MarkupWatch* watch = nullptr) {
    // libxml2 sets up its shared state lazily, which threads parsing side by side can deadlock
    // on; set up once here, the first parse waiting for it.
    static const bool ready = (xmlInitParser(), true);
    (void)ready;
    if (std::optional<std::string> fromMark = Utf8FromMarkedText(html)) {
        converted = std::move(*fromMark);
        html = converted;
        declared = "utf-8";
    }
    const char* encoding = "UTF-8";
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                  HTML_PARSE_NONET | (deep ? XML_PARSE_HUGE : 0);
    if (declared.empty() ? !IsUtf8(html) : IsWindows1252Family(declared)) {
        converted = Windows1252ToUtf8(html);
        html = converted;
    } else if (!declared.empty() && declared != "utf-8" && declared != "utf8") {
        encoding = declared.c_str();
    }
    if (encoding[0] == 'U') {
        options |= HTML_PARSE_IGNORE_ENC;
        // The parser drops control characters, which would join the words around them; as the
        // reader's words are split there, they are blanks.
        const auto control = [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
        };
        if (std::any_of(html.begin(), html.end(), control)) {
            if (converted.empty()) {
                converted = html;
            }
            std::replace_if(converted.begin(), converted.end(), control, ' ');
            html = converted;
        }
    }
    source = html;
    // The watch's places are offsets in the text as given, which a conversion by libxml2 would
    // change: a page in a charset that libxml2 converts is read unwatched.
    if (watch != nullptr && encoding[0] == 'U') {
        return Document(watch->Parse(html, encoding, options));
    }
    return Document(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding, options));
}

// The charset the engine reads a page in: the one declared where a browser looks for it, else one
// declared further on, which the engine changes to when it meets it.
std::string ReadingCharset(std::string_view html) {
    CharsetDeclaration declared = FindCharsetDeclaration(html, DeclarationWindow);
    if (declared.Charset.empty()) {
        declared = FindCharsetDeclaration(html, html.size());
    }
    return declared.Charset;
}

PageText TextOfDocument(const xmlDoc* document) {
    PageText text;
    const xmlNode* root = xmlDocGetRootElement(document);
    // The heading that is the title is the results' link, not the start of their excerpts.
    const xmlNode* heading = FindElement(root, "h1");
    text.Title = TextOf(heading);
    if (text.Title.empty()) {
        heading = nullptr;
        text.Title = TextOf(FindElement(root, "title"));
    }
    const xmlNode* body = FindElement(root, "body");
    std::vector<std::size_t> breaks;
    if (body != nullptr) {
        CollectText(body->children, text.Body, heading, &breaks, &text.Headings);
    }
    text.Body = Trimmed(std::move(text.Body));
    while (!text.Headings.empty() && text.Headings.back() == ' ') {
        text.Headings.pop_back();
    }
    std::size_t shift = 0;
    if (!text.Body.empty() && text.Body.front() == ' ') {
        text.Body.erase(0, 1);
        shift = 1;
    }
    breaks.push_back(text.Body.size() + shift);
    std::size_t from = 0;
    for (std::size_t to : breaks) {
        std::size_t start = std::max(from, shift) - shift;
        std::size_t end = std::min(std::max(to, shift) - shift, text.Body.size());
        from = to;
        while (start < end && text.Body[start] == ' ') {
            ++start;
        }
        while (end > start && text.Body[end - 1] == ' ') {
            --end;
        }
        if (end > start) {
            text.Blocks.push_back({start, end - start});
        }
    }
    return text;
}

} // namespace

PageText ExtractPageText(std::string_view html) {
    std::string converted;
    std::string_view source;
    const Document document = ParsePage(html, ReadingCharset(html), converted, source, true);
    return document != nullptr ? TextOfDocument(document.get()) : PageText{};
}

PageReading ReadPage(std::string_view html) {
    PageReading reading;
    reading.DeclaredCharset = DeclaredCharset(html);
    std::string charset = reading.DeclaredCharset;
    if (charset.empty()) {
        const CharsetDeclaration late = FindCharsetDeclaration(html, html.size());
        if (!late.Charset.empty()) {
            reading.LateCharset = late.Charset;
            reading.LateCharsetPlace = PlaceIn(html, late.At);
            charset = late.Charset;
        }
    }
    std::string converted;
    std::string_view source;
    MarkupWatch watch;
    const Document document = ParsePage(html, charset, converted, source, true, &watch);
    SourceMap places(source, std::move(watch.Lower));
    if (charset == "utf-8" || charset == "utf8") {
        if (const std::size_t bad = Utf8ErrorAt(html); bad != std::string_view::npos) {
            reading.InvalidUtf8 = places.PlaceOf(bad);
        }
    }
    if (document != nullptr) {
        reading.Text = TextOfDocument(document.get());
        CollectDetails(xmlDocGetRootElement(document.get()), places, reading);
    }
    for (const MarkupWatch::Found& found : watch.Problems) {
        MarkupProblem& problem = reading.Problems.emplace_back(found.Problem);
        problem.Place = places.PlaceOf(found.At);
        if (found.OtherAt != std::string_view::npos) {
            problem.Other = places.PlaceOf(found.OtherAt);
        }
    }
    return reading;
}

bool RepeatedOnMostPages(std::size_t pagesWithIt, std::size_t pages) {
    return pagesWithIt >= 3 && 2 * pagesWithIt > pages;
}

void LeaveOutRepeatedBlocks(std::vector<PageText>& pages) {
    struct Seen {
        std::size_t Pages = 0;
        std::size_t LastPage = 0;
    };
    std::unordered_map<std::string_view, Seen> seen;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const TextSpan& block : pages[page].Blocks) {
            Seen& once = seen[std::string_view(pages[page].Body).substr(block.Start, block.Size)];
            if (once.Pages == 0 || once.LastPage != page) {
                ++once.Pages;
                once.LastPage = page;
            }
        }
    }
    std::vector<std::string> kept(pages.size());
    std::vector<std::vector<TextSpan>> keptBlocks(pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const std::string_view body = pages[page].Body;
        for (const TextSpan& block : pages[page].Blocks) {
            const std::string_view text = body.substr(block.Start, block.Size);
            if (RepeatedOnMostPages(seen[text].Pages, pages.size())) {
                continue;
            }
            if (!kept[page].empty()) {
                kept[page] += ' ';
            }
            keptBlocks[page].push_back({kept[page].size(), text.size()});
            kept[page] += text;
        }
    }
    // The texts are swapped in only now: the map's keys point into the pages' bodies.
    seen.clear();
    for (std::size_t page = 0; page < pages.size(); ++page) {
        pages[page].Body = std::move(kept[page]);
        pages[page].Blocks = std::move(keptBlocks[page]);
    }
}
