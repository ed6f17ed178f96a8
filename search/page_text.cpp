#include "search/page_text.h"

#include "common/windows1252.h"
#include "reader/browser_url.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A browser looks for the declaration in the first 1024 bytes.
constexpr std::size_t DeclarationWindow = 1024;

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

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

void Boundary(std::string& out) {
    if (!out.empty() && out.back() != ' ') {
        out += ' ';
    }
}

// Pages may nest elements far deeper than a call stack goes, so the tree is walked with a stack
// of its own: each element on it is closed (a boundary after it) once its children are done.
void CollectText(const xmlNode* first, std::string& out) {
    std::vector<const xmlNode*> open;
    const xmlNode* node = first;
    while (node != nullptr || !open.empty()) {
        if (node == nullptr) {
            const xmlNode* closed = open.back();
            open.pop_back();
            if (!Inline(closed)) {
                Boundary(out);
            }
            node = closed->next;
            continue;
        }
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            AppendText(out, reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ELEMENT_NODE && !Skipped(node)) {
            if (!Inline(node)) {
                Boundary(out);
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

std::string TextOf(const xmlNode* element) {
    std::string text;
    if (element != nullptr) {
        CollectText(element->children, text);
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
    const std::string head = Lowered(html.substr(0, std::min(html.size(), DeclarationWindow)));
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 5)) {
        const std::size_t end = head.find('>', meta);
        const std::string_view tag =
            std::string_view(head).substr(meta, end == std::string::npos ? end : end - meta);
        const std::size_t at = tag.find("charset");
        if (at == std::string::npos) {
            continue;
        }
        std::size_t start = at + 7;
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
            return std::string(tag.substr(start, stop - start));
        }
    }
    return {};
}

// Pages in the Windows-1252 family are converted here, since a libxml2 built without iconv
// knows Latin-1 but not Windows-1252; any other declared charset is left to libxml2.
PageText ExtractPageText(std::string_view html) {
    std::string converted;
    std::string declared;
    // A byte order mark decides the charset over any declaration, as in a browser.
    if (const std::optional<std::string> fromMark = Utf8FromMarkedText(html)) {
        converted = *fromMark;
        html = converted;
        declared = "utf-8";
    } else {
        declared = DeclaredCharset(html);
    }
    const char* encoding = "UTF-8";
    // The huge option lifts the parser's limit of 256 nested elements, so that text deep in a page
    // is kept as the view shows it; a page is at most ManualFileLimit bytes.
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                  HTML_PARSE_NONET | XML_PARSE_HUGE;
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
    const std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding, options));
    PageText text;
    if (document == nullptr) {
        return text;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    text.Title = TextOf(FindElement(root, "h1"));
    if (text.Title.empty()) {
        text.Title = TextOf(FindElement(root, "title"));
    }
    text.Body = TextOf(FindElement(root, "body"));
    if (!text.Body.empty() && text.Body.front() == ' ') {
        text.Body.erase(0, 1);
    }
    return text;
}
