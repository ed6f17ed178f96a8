#include "harness/http.h"

#include "harness/util.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace e2e {

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a signed char above 0x7F would give.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<HttpResponse> HttpGet(int port, std::string_view target, Milliseconds timeout) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    // Keeps httplib from percent-encoding the target again, so the server sees the caller's exact
    // bytes.
    client.set_url_encode(false);
    const httplib::Result result = client.Get(std::string(target));
    if (!result) {
        return std::nullopt;
    }
    HttpResponse response{result->status, {}, result->body};
    for (const auto& [name, value] : result->headers) {
        // When a header name repeats, the value met last replaces the earlier ones.
        response.Headers[Lower(name)] = value;
    }
    return response;
}

// Works in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
std::string DecodeHtmlEntities(std::string_view text) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const auto semicolon = text.find(';', i + 1);
            // The limit leaves at most 8 decimal or 7 hex digits, so stoul below cannot overflow
            // and throw. "&#x10FFFF;" has its semicolon 9 places after the ampersand and still
            // fits.
            if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                const std::string_view name = text.substr(i + 1, semicolon - i - 1);
                if (const auto found = named.find(name); found != named.end()) {
                    out += found->second;
                    i = semicolon + 1;
                    continue;
                }
                if (name.size() >= 2 && name[0] == '#') {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    const std::string_view digits = name.substr(hex ? 2 : 1);
                    const bool valid =
                        !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
                            return hex ? std::isxdigit(static_cast<unsigned char>(c))
                                       : std::isdigit(static_cast<unsigned char>(c));
                        });
                    if (valid) {
                        const unsigned long codePoint =
                            std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
                        // Zero and values past the last Unicode code point are not decoded; their
                        // text is copied as it stands.
                        if (codePoint > 0 && codePoint <= 0x10FFFF) {
                            AppendUtf8(out, codePoint);
                            i = semicolon + 1;
                            continue;
                        }
                    }
                }
            }
        }
        // After a failed match only the ampersand is copied and the scan resumes right behind it.
        // In "&&amp;" the first one is kept and the second still starts an entity, giving "&&".
        out += text[i++];
    }
    return out;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// An answer of 200 without any rows gives an empty list, which differs from nothing: the server is
// up but lists no page.
std::optional<std::vector<std::string>> InspectorUrls(int port, Milliseconds timeout) {
    const auto response = HttpGet(port, "/", timeout);
    if (!response || response->StatusCode != 200)
        return std::nullopt;
    // Each inspectable page is a table row holding <div class="targeturl">URL</div>.
    static const std::string marker = "class=\"targeturl\"";
    std::vector<std::string> urls;
    const std::string& page = response->Body;
    size_t at = page.find(marker);
    while (at != std::string::npos) {
        const size_t start = page.find('>', at);
        if (start == std::string::npos)
            break;
        const size_t end = page.find("</div>", start);
        // A row cut off before its closing tag ends the scan; the URLs already collected are still
        // returned.
        if (end == std::string::npos)
            break;
        urls.push_back(
            DecodeHtmlEntities(std::string_view(page).substr(start + 1, end - start - 1)));
        at = page.find(marker, end);
    }
    return urls;
}

std::optional<std::string> WaitForUrl(int port,
                                      const std::function<bool(const std::string&)>& predicate,
                                      Milliseconds timeout) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            // Each poll has this limit of its own, whatever the overall timeout is.
            const auto urls = InspectorUrls(port, 1s);
            // No answer counts as not yet, so polling may begin before the server is listening.
            if (!urls)
                return false;
            const auto match = std::find_if(urls->begin(), urls->end(), predicate);
            if (match != urls->end())
                found = *match;
            return found.has_value();
        },
        timeout, 100ms);
    return found;
}

std::optional<std::string> WaitForUrl(int port, std::string_view expected, Milliseconds timeout) {
    return WaitForUrl(
        port, [&](const std::string& url) { return url == expected; }, timeout);
}

LoopbackSite::LoopbackSite() : LoopbackSite(0) {}

LoopbackSite::LoopbackSite(std::filesystem::path root) : LoopbackSite(0, std::move(root)) {}

LoopbackSite::LoopbackSite(int port, std::optional<std::filesystem::path> root)
    : Server(std::make_unique<httplib::Server>()) {
    // The library's default SO_REUSEPORT would let a second site share the port unnoticed; a fixed
    // port may still hold connections in TIME_WAIT from an earlier test.
    socket_t listening = -1;
    // Holds a reference to a local variable, so the bind that runs this callback has to happen
    // before the constructor returns.
    Server->set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;
    });
    Server->set_default_headers({{"Cache-Control", "no-store"}});
    Server->set_keep_alive_timeout(1);
    // Runs ahead of routing on the server's threads, hence the lock. Returning Unhandled lets the
    // normal answer follow, so requests that end in a 404 are recorded too.
    Server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard guard(Lock);
        Requests.push_back(request.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (root) {
        Server->set_mount_point("/", root->string());
    } else {
        Server->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(GeneratedPage(request.target), "text/html; charset=utf-8");
        });
    }
    // Port 0 is replaced by the port the system picked, so the code below sees the real number in
    // both cases.
    const bool bound = port == 0 ? (port = Server->bind_to_any_port("127.0.0.1")) > 0
                                 : Server->bind_to_port("127.0.0.1", port);
    if (!bound) {
        throw std::system_error(errno, std::generic_category(),
                                "LoopbackSite on 127.0.0.1:" + std::to_string(port));
    }
    // The library listens with a backlog of 5; a browser opening more connections at once would
    // see some of them wait a second for a SYN retry.
    listen(listening, SOMAXCONN);
    // Set before the thread starts and not changed afterwards, so it is read without the lock.
    ListeningPort = port;
    Worker = std::thread([this] { Server->listen_after_bind(); });
    // A stop that comes before the server runs would be lost, and the destructor would wait.
    WaitUntil([this] { return Server->is_running(); }, 5s, 1ms);
}

// Stopping makes listen_after_bind return, which lets the join finish. The join must come before
// the members go, since the handler uses Lock and Requests.
LoopbackSite::~LoopbackSite() {
    Server->stop();
    Worker.join();
}

std::string LoopbackSite::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(ListeningPort) + std::string(path);
}

std::vector<std::string> LoopbackSite::RequestPaths() const {
    std::lock_guard guard(Lock);
    return Requests;
}

void LoopbackSite::ClearRequests() {
    std::lock_guard guard(Lock);
    Requests.clear();
}

// Looks at everything recorded so far, so an earlier request with the same target satisfies it at
// once; call ClearRequests first to wait for a new one.
bool LoopbackSite::WaitForRequest(std::string_view target, Milliseconds timeout) const {
    return WaitUntil(
        [&] {
            const auto paths = RequestPaths();
            return std::find(paths.begin(), paths.end(), target) != paths.end();
        },
        timeout, 20ms);
}

// The target is escaped because it lands in markup: "/?a=1&b=2" is written with "&amp;" and the
// browser shows the original as the title.
std::string LoopbackSite::GeneratedPage(std::string_view target) {
    const std::string escaped = EscapeHtml(target);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escaped +
           "</title></head><body><h1>" + escaped + "</h1></body></html>\n";
}

} // namespace e2e
