#pragma once

#include "search/page_text.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;

// The problems of a page's markup, gathered while libxml2's HTML parser reads it: the parser's own
// complaints, the elements it had to end for want of their end tag, images without a text
// alternative, and entities that no browser knows. Only what a browser also reads as a mistake is
// kept: libxml2 knows the HTML of old, so an element it does not know, or ends where a browser
// would not, is weighed against today's HTML first.
class MarkupWatch {
  public:
    // A problem, with byte offsets in the parsed text for its places.
    struct Found {
        MarkupProblem Problem;
        std::size_t At = 0;
        std::size_t OtherAt = std::string_view::npos;
    };

    // As htmlReadMemory on source, which is UTF-8 taken as it is (HTML_PARSE_IGNORE_ENC), with the
    // watch on; the caller frees the document.
    _xmlDoc* Parse(std::string_view source, const char* encoding, int options);

    std::vector<Found> Problems;
    // The source lowercased, once parsed; for the caller to take.
    std::string Lower;

    // Called by the parser's hooks.
    void OnStart(const char* name, const char* const* attributes, std::size_t at);
    void OnEnd(const char* name, std::size_t at);
    void OnError(int code, const char* first, const char* second, std::size_t at);

  private:
    struct Open {
        std::string Name;
        std::size_t Start = 0;
        // Made by the parser with no tag in the source (html, body), or already reported.
        bool Untold = false;
        bool Foreign = false;
    };
    struct Mismatch {
        std::string EndTag;
        std::string OpenElement;
        std::size_t At = std::string_view::npos;
    };
    void Add(MarkupProblem::Kind kind, std::string name, std::size_t at, std::string by = {},
             std::size_t otherAt = std::string_view::npos);
    void EndStartCloses(bool report);
    void EndMismatch();
    void FindEntities();
    bool InTextContent() const;
    void Push(Open open);
    void PopFrom(std::vector<Open>::iterator first);

    std::string_view Source;
    std::vector<Open> Stack;
    // How many elements of Stack hold text content (TextContent in the source).
    int TextContentOpen = 0;
    // Elements ended by the parser before their end tag, which may still come: a start tag's
    // (reported when it never comes) or an end tag's (reported already).
    std::vector<std::pair<Open, bool>> EndedEarly;
    // Elements a start tag ended at StartClosesAt, while the parser ends what that tag ends.
    std::vector<Open> StartCloses;
    std::size_t StartClosesAt = std::string_view::npos;
    bool StartClosesReport = false;
    // An end tag the parser met while another element was open, not yet known to have ended it.
    Mismatch Pending;
    // Elements whose end tag may be left out, last ended by a start tag: its name and place.
    std::map<std::string, std::pair<std::string, std::size_t>> EndedBy;
};
