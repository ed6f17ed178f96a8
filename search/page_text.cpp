#include "search/page_text.h"

#include "common/text.h"
#include "common/windows1252.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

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

void CollectText(const xmlNode* node, std::string& out) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            AppendText(out, reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ELEMENT_NODE && !Skipped(node)) {
            const bool boundary = !Inline(node);
            if (boundary) {
                Boundary(out);
            }
            CollectText(node->children, out);
            if (boundary) {
                Boundary(out);
            }
        }
    }
}

const xmlNode* FindElement(const xmlNode* node, const char* name) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (Named(node, name)) {
            return node;
        }
        if (!Skipped(node) || Named(node, "head")) {
            if (const xmlNode* found = FindElement(node->children, name)) {
                return found;
            }
        }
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
    const std::string declared = DeclaredCharset(html);
    std::string converted;
    const char* encoding = "UTF-8";
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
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
