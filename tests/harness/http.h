#pragma once

#include "harness/util.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace e2e {

struct HttpResponse {
    int StatusCode = 0;
    // Header names in lower case.
    std::map<std::string, std::string> Headers;
    std::string Body;
};

// GET http://127.0.0.1:port<target>, the target sent as it stands. Nothing when the port does not
// answer, the answer is not HTTP, or connecting or a read takes longer than timeout.
std::optional<HttpResponse> HttpGet(int port, std::string_view target, Milliseconds timeout = 2s);

// Replaces &amp; &lt; &gt; &quot; &apos; &#39; &#NNN; and &#xHH; by their characters (UTF-8);
// anything else is left as it is.
std::string DecodeHtmlEntities(std::string_view text);

// Escapes & < > " and ' for HTML text and attribute values.
std::string EscapeHtml(std::string_view text);

// The URLs of the pages WebKitGTK lists on its inspector HTTP server (a program started with
// WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:port), in the order listed, or nothing when the server
// does not answer. Each URL is as WebKit reports it: percent-encoding kept, fragment included.
std::optional<std::vector<std::string>> InspectorUrls(int port, Milliseconds timeout = 2s);

// Polls InspectorUrls until one URL satisfies the predicate (or equals expected); returns it, or
// nothing after timeout.
std::optional<std::string> WaitForUrl(int port,
                                      const std::function<bool(const std::string&)>& predicate,
                                      Milliseconds timeout);
std::optional<std::string> WaitForUrl(int port, std::string_view expected, Milliseconds timeout);

// An HTTP server on 127.0.0.1 (cpp-httplib) serving until the destructor, on an ephemeral port or
// a given one. Without a folder it answers every GET with a small HTML page whose title is the
// request target; with a folder it serves that folder's files (404 when missing). Nothing is
// cached by the client; a connection kept open is closed after a second without a request, so the
// destructor waits no longer. Request targets (path and query, as sent) are recorded in arrival
// order. Throws std::system_error when the port cannot be bound.
class LoopbackSite {
  public:
    LoopbackSite();
    explicit LoopbackSite(std::filesystem::path root);
    // Port 0 picks an ephemeral port.
    explicit LoopbackSite(int port, std::optional<std::filesystem::path> root = std::nullopt);
    ~LoopbackSite();
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    int Port() const { return ListeningPort; }
    // "http://127.0.0.1:PORT" followed by path (which should start with '/').
    std::string Url(std::string_view path = "/") const;
    std::vector<std::string> RequestPaths() const;
    void ClearRequests();
    // True once a request with this exact target has arrived.
    bool WaitForRequest(std::string_view target, Milliseconds timeout) const;

    // The page answered for a target when no folder is served.
    static std::string GeneratedPage(std::string_view target);

  private:
    std::unique_ptr<httplib::Server> Server;
    int ListeningPort = 0;
    mutable std::mutex Lock;
    std::vector<std::string> Requests;
    std::thread Worker;
};

} // namespace e2e
