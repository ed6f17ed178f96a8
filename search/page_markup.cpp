#include "search/page_markup.h"

#include "common/text.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

namespace {

constexpr std::string_view EntityNames[] = {
#include "search/html_entities.inc"
};

// The elements of today's HTML and the obsolete ones browsers still know, for those libxml2's
// older list lacks.
constexpr std::string_view ElementsOfToday[] = {
    "acronym",  "applet",     "article", "aside",     "audio",    "basefont", "bdi",      "bgsound",
    "big",      "blink",      "canvas",  "center",    "data",     "datalist", "details",  "dialog",
    "dir",      "figcaption", "figure",  "font",      "footer",   "frame",    "frameset", "header",
    "hgroup",   "image",      "isindex", "keygen",    "listing",  "main",     "mark",     "marquee",
    "menu",     "menuitem",   "meter",   "multicol",  "nav",      "nextid",   "nobr",     "noembed",
    "noframes", "output",     "picture", "plaintext", "progress", "rb",       "rp",       "rt",
    "rtc",      "ruby",       "search",  "section",   "slot",     "source",   "spacer",   "strike",
    "summary",  "template",   "time",    "track",     "tt",       "video",    "wbr",      "xmp",
};

// Elements that have no end tag, or whose end tag HTML lets a writer leave out.
constexpr std::string_view EndTagOptional[] = {
    "area",  "base",    "basefont", "bgsound", "br",   "caption", "col",      "colgroup", "dd",
    "dt",    "embed",   "frame",    "head",    "hr",   "html",    "body",     "image",    "img",
    "input", "isindex", "keygen",   "li",      "link", "meta",    "optgroup", "option",   "p",
    "param", "rb",      "rp",       "rt",      "rtc",  "source",  "tbody",    "td",       "tfoot",
    "th",    "thead",   "tr",       "track",   "wbr",
};

// Elements whose content is text to a browser, tags and all, but which libxml2 parses as markup.
constexpr std::string_view TextContent[] = {"textarea", "title",    "xmp",      "iframe",
                                            "noembed",  "noframes", "plaintext"};

bool Among(std::string_view name, const std::string_view* begin, const std::string_view* end) {
    return std::find(begin, end, name) != end;
}

bool NameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_';
}

// The tag that ends where at is, when the text before at ends with '>'.
struct TagBefore {
    bool Found = false;
    bool Closing = false;
    bool SelfClosing = false;
    std::string Name;
    std::size_t Start = 0;
};

TagBefore TagEndingAt(std::string_view lower, std::size_t at) {
    TagBefore tag;
    if (at == 0 || at > lower.size() || lower[at - 1] != '>') {
        return tag;
    }
    const std::size_t start = lower.rfind('<', at - 1);
    if (start == std::string_view::npos) {
        return tag;
    }
    tag.Start = start;
    tag.Closing = start + 1 < lower.size() && lower[start + 1] == '/';
    std::size_t end = start + (tag.Closing ? 2 : 1);
    while (end < at && NameCharacter(lower[end])) {
        ++end;
    }
    tag.Name = std::string(
        lower.substr(start + (tag.Closing ? 2 : 1), end - start - (tag.Closing ? 2 : 1)));
    tag.SelfClosing = !tag.Closing && at >= 2 && lower[at - 2] == '/';
    tag.Found = !tag.Name.empty();
    return tag;
}

// The name of the start tag that begins at at; empty when none does.
std::string StartTagAt(std::string_view lower, std::size_t at) {
    if (at + 1 >= lower.size() || lower[at] != '<' ||
        !std::isalpha(static_cast<unsigned char>(lower[at + 1]))) {
        return {};
    }
    std::size_t end = at + 1;
    while (end < lower.size() && NameCharacter(lower[end])) {
        ++end;
    }
    return std::string(lower.substr(at + 1, end - at - 1));
}

MarkupWatch* WatchOf(void* context) {
    return static_cast<MarkupWatch*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Where the parser is in its text. The text is UTF-8 and taken as it is, so the offset in the
// parser's buffer is the offset in the source (libxml2's xmlByteConsumed loses count there).
std::size_t OffsetOf(void* context) {
    const xmlParserInputPtr input = static_cast<xmlParserCtxtPtr>(context)->input;
    return input == nullptr ? 0
                            : input->consumed + static_cast<std::size_t>(input->cur - input->base);
}

void StartHook(void* context, const xmlChar* name, const xmlChar** attributes) {
    WatchOf(context)->OnStart(reinterpret_cast<const char*>(name),
                              reinterpret_cast<const char* const*>(attributes), OffsetOf(context));
    xmlSAX2StartElement(context, name, attributes);
}

void EndHook(void* context, const xmlChar* name) {
    WatchOf(context)->OnEnd(reinterpret_cast<const char*>(name), OffsetOf(context));
    xmlSAX2EndElement(context, name);
}

void ErrorHook(void*, xmlErrorPtr error) {
    // Only the parses a watch is on; the handler is the thread's, as libxml2 keeps it.
    auto* context = static_cast<xmlParserCtxtPtr>(error->ctxt);
    if (error->domain != XML_FROM_HTML || context == nullptr || context->_private == nullptr) {
        return;
    }
    WatchOf(context)->OnError(error->code, error->str1, error->str2, OffsetOf(context));
}

} // namespace

_xmlDoc* MarkupWatch::Parse(std::string_view source, const char* encoding, int options) {
    Source = source;
    Lower = AsciiLowered(source);
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    if (context == nullptr) {
        return nullptr;
    }
    context->_private = this;
    // The HTML handlers set here, not copied from the thread's defaults, which a static libxml2
    // on Windows leaves unset in threads other than the first.
    xmlSAX2InitHtmlDefaultSAXHandler(context->sax);
    context->sax->startElement = StartHook;
    context->sax->endElement = EndHook;
    xmlSetStructuredErrorFunc(nullptr, ErrorHook);
    xmlDoc* document = htmlCtxtReadMemory(context, source.data(), static_cast<int>(source.size()),
                                          nullptr, encoding, options);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    htmlFreeParserCtxt(context);
    EndMismatch();
    EndStartCloses(StartClosesReport);
    for (const auto& [open, byStartTag] : EndedEarly) {
        if (byStartTag) {
            Add(MarkupProblem::Kind::LeftOpen, open.Name, open.Start);
        }
    }
    FindEntities();
    return document;
}

void MarkupWatch::Add(MarkupProblem::Kind kind, std::string name, std::size_t at, std::string by,
                      std::size_t otherAt) {
    Problems.push_back({{kind, std::move(name), {}, std::move(by), {0, 0}}, at, otherAt});
}

void MarkupWatch::OnStart(const char* name, const char* const* attributes, std::size_t at) {
    EndMismatch();
    EndStartCloses(StartClosesReport);
    const std::string element = AsciiLowered(name);
    // The parser tells a start tag before its closing "/>" or ">".
    if (at < Lower.size() && Lower[at] == '/') {
        ++at;
    }
    if (at < Lower.size() && Lower[at] == '>') {
        ++at;
    }
    const TagBefore tag = TagEndingAt(Lower, at);
    const bool written = tag.Found && !tag.Closing && tag.Name == element;
    const bool foreign =
        (!Stack.empty() && Stack.back().Foreign) || element == "svg" || element == "math";
    // What the parser takes for elements inside text content is text to a browser.
    const bool inText = InTextContent();
    Open open{element, written ? tag.Start : at, !written || inText, foreign};
    // Custom elements (a "-" in the name) and those of a namespace (Word's <o:p>) are unknown to
    // HTML by design.
    if (written && !inText && !foreign && element.find_first_of("-:") == std::string::npos &&
        htmlTagLookup(reinterpret_cast<const xmlChar*>(element.c_str())) == nullptr &&
        !Among(element, std::begin(ElementsOfToday), std::end(ElementsOfToday))) {
        Add(MarkupProblem::Kind::UnknownElement, element, open.Start);
    }
    if (written && !inText && element == "img") {
        bool alt = false;
        std::string src;
        for (const char* const* attribute = attributes;
             attribute != nullptr && *attribute != nullptr; attribute += 2) {
            const std::string attributeName = AsciiLowered(attribute[0]);
            alt = alt || attributeName == "alt";
            if (attributeName == "src" && attribute[1] != nullptr) {
                src = attribute[1];
            }
        }
        if (!alt) {
            Add(MarkupProblem::Kind::ImageWithoutAlt, src, open.Start);
        }
    }
    Push(std::move(open));
}

void MarkupWatch::OnEnd(const char* name, std::size_t at) {
    const std::string element = AsciiLowered(name);
    if (Pending.At == at && Pending.OpenElement == element) {
        Pending = {};
    } else {
        EndMismatch();
    }
    const bool inCascade = !StartCloses.empty() && at == StartClosesAt;
    if (!StartCloses.empty() && !inCascade) {
        EndStartCloses(StartClosesReport);
    }
    const auto found = std::find_if(Stack.rbegin(), Stack.rend(),
                                    [&](const Open& open) { return open.Name == element; });
    if (found == Stack.rend()) {
        return;
    }
    const Open open = *found;
    PopFrom(std::prev(found.base()));
    // An element ended past the one a start tag ended: that one was inside it, and left open.
    if (inCascade) {
        StartClosesReport = true;
    }
    const TagBefore tag = TagEndingAt(Lower, at);
    const bool written = tag.Found && tag.Name == element && (tag.Closing || tag.SelfClosing);
    if (!written && !open.Untold &&
        Among(element, std::begin(EndTagOptional), std::end(EndTagOptional))) {
        // Ended by a start tag (a paragraph by a list, say): the end tag that may follow is
        // stray, for that reason.
        if (const std::string by = StartTagAt(Lower, at); !by.empty()) {
            EndedBy[element] = {by, at};
        }
    }
    if (written || open.Untold || open.Foreign ||
        Among(element, std::begin(EndTagOptional), std::end(EndTagOptional))) {
        return;
    }
    if (tag.Found && tag.Closing) {
        if (tag.Name == "body" || tag.Name == "html") {
            Add(MarkupProblem::Kind::LeftOpen, element, open.Start);
            return;
        }
        Add(MarkupProblem::Kind::LeftOpen, element, open.Start, "</" + tag.Name + ">", tag.Start);
        EndedEarly.emplace_back(open, false);
        return;
    }
    if (const std::string by = StartTagAt(Lower, at); !by.empty()) {
        // The parser ends it for the start tag at at: a mistake when that tag is another of the
        // same (a link in a link), or when it also ends an element this one was inside.
        StartCloses.push_back(open);
        StartClosesAt = at;
        StartClosesReport = StartClosesReport || by == element;
        return;
    }
    Add(MarkupProblem::Kind::LeftOpen, element, open.Start);
}

void MarkupWatch::EndStartCloses(bool report) {
    if (StartCloses.empty()) {
        StartClosesReport = false;
        return;
    }
    const std::string by = "<" + StartTagAt(Lower, StartClosesAt) + ">";
    for (const Open& open : StartCloses) {
        if (report) {
            Add(MarkupProblem::Kind::LeftOpen, open.Name, open.Start, by, StartClosesAt);
        }
        EndedEarly.emplace_back(open, !report);
    }
    StartCloses.clear();
    StartClosesAt = std::string_view::npos;
    StartClosesReport = false;
}

void MarkupWatch::EndMismatch() {
    if (Pending.At == std::string_view::npos) {
        return;
    }
    // The parser passed the end tag over, as the element it would end holds one still open.
    const TagBefore tag = TagEndingAt(Lower, Pending.At);
    const auto inner = std::find_if(Stack.rbegin(), Stack.rend(), [&](const Open& open) {
        return open.Name == Pending.OpenElement;
    });
    const auto outer = std::find_if(Stack.rbegin(), Stack.rend(),
                                    [&](const Open& open) { return open.Name == Pending.EndTag; });
    if (outer != Stack.rend()) {
        outer->Untold = true;
    }
    Add(MarkupProblem::Kind::EndTagIgnored, Pending.EndTag, tag.Found ? tag.Start : Pending.At,
        "<" + Pending.OpenElement + ">",
        inner != Stack.rend() ? inner->Start : std::string_view::npos);
    Pending = {};
}

bool MarkupWatch::InTextContent() const {
    return TextContentOpen > 0;
}

void MarkupWatch::Push(Open open) {
    TextContentOpen += Among(open.Name, std::begin(TextContent), std::end(TextContent));
    Stack.push_back(std::move(open));
}

void MarkupWatch::PopFrom(std::vector<Open>::iterator first) {
    for (auto open = first; open != Stack.end(); ++open) {
        TextContentOpen -= Among(open->Name, std::begin(TextContent), std::end(TextContent));
    }
    Stack.erase(first, Stack.end());
}

void MarkupWatch::OnError(int code, const char* first, const char* second, std::size_t at) {
    EndMismatch();
    if (InTextContent()) {
        return;
    }
    const std::string name = first != nullptr ? AsciiLowered(first) : "";
    if (code == XML_ERR_TAG_NAME_MISMATCH && second != nullptr) {
        Pending = {name, AsciiLowered(second), at};
    } else if (code == XML_ERR_TAG_NAME_MISMATCH) {
        if (name == "html" || name == "head" || name == "body") {
            return;
        }
        const auto early =
            std::find_if(EndedEarly.rbegin(), EndedEarly.rend(),
                         [&](const auto& ended) { return ended.first.Name == name; });
        if (early != EndedEarly.rend()) {
            EndedEarly.erase(std::prev(early.base()));
            return;
        }
        // Only an end tag as written: the parser says the same of "</" met inside a script.
        const TagBefore tag = TagEndingAt(Lower, at);
        if (tag.Found && tag.Closing && tag.Name == name) {
            const auto ended = EndedBy.find(name);
            if (ended != EndedBy.end()) {
                Add(MarkupProblem::Kind::StrayEndTag, name, tag.Start,
                    "<" + ended->second.first + ">", ended->second.second);
                EndedBy.erase(ended);
            } else {
                Add(MarkupProblem::Kind::StrayEndTag, name, tag.Start);
            }
        }
    } else if (code == XML_ERR_ATTRIBUTE_REDEFINED) {
        const std::size_t tag = Lower.rfind('<', at);
        std::size_t place = Lower.rfind(name, at);
        if (place == std::string::npos || (tag != std::string::npos && place < tag)) {
            place = tag == std::string::npos ? at : tag;
        }
        Add(MarkupProblem::Kind::DuplicateAttribute, name, place);
    } else if (code == XML_ERR_COMMENT_NOT_FINISHED) {
        const std::size_t lastEnd = Source.rfind("-->");
        const std::size_t start =
            Source.find("<!--", lastEnd == std::string_view::npos ? 0 : lastEnd + 3);
        Add(MarkupProblem::Kind::UnclosedComment, "", start == std::string_view::npos ? at : start);
    }
}

void MarkupWatch::FindEntities() {
    for (std::size_t at = 0; at < Source.size(); ++at) {
        const char c = Source[at];
        if (c == '<') {
            // Comments, scripts and styles hold no entities.
            std::string_view close;
            if (Lower.compare(at, 4, "<!--") == 0) {
                close = "-->";
            } else if (Lower.compare(at, 7, "<script") == 0) {
                close = "</script";
            } else if (Lower.compare(at, 6, "<style") == 0) {
                close = "</style";
            }
            if (!close.empty()) {
                const std::size_t end = Lower.find(close, at + 1);
                if (end == std::string::npos) {
                    return;
                }
                at = end;
            }
            continue;
        }
        if (c != '&' || at + 1 >= Source.size() ||
            !std::isalpha(static_cast<unsigned char>(Source[at + 1]))) {
            continue;
        }
        std::size_t end = at + 1;
        while (end < Source.size() && std::isalnum(static_cast<unsigned char>(Source[end]))) {
            ++end;
        }
        if (end < Source.size() && Source[end] == ';') {
            const std::string_view name = Source.substr(at + 1, end - at - 1);
            if (!std::binary_search(std::begin(EntityNames), std::end(EntityNames), name)) {
                Add(MarkupProblem::Kind::UnknownEntity, std::string(name), at);
            }
        }
        at = end - 1;
    }
}
