/*
 * Gives the tests a small HTTP client and a web site on the loopback address. HttpGet fetches one
 * page within a deadline; InspectorUrls uses it to read the list of pages from WebKit's inspector,
 * and WaitForUrl repeats that until an address fits. LoopbackSite listens as soon as it is
 * constructed and answers on a thread of its own, where Serve collects requests and Respond builds
 * the replies. The list of requested paths is shared between that thread and the test, so it is
 * touched only under Lock.
 */
#include "harness_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace e2e {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Turns a deadline into poll's timeout. A deadline already past gives 0, a check without waiting,
// because poll takes a negative number as no limit at all; 0.4 ms left gives 1.
int RemainingMs(SteadyClock::time_point deadline) {
    // Rounded up, so that a wait never ends before the deadline.
    const auto left = std::chrono::ceil<Milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// above 127 are where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Header values may have blanks around them; a stray carriage return is dropped at the end only.
std::string TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Writes one code point as one to four UTF-8 bytes: the first tells the length, the others carry
// six bits each. U+00E9 gives 0xC0|3 and 0x80|0x29, so C3 A9; U+20AC gives E2 82 AC. The caller
// keeps the value at or below 0x10FFFF.
void AppendUtf8(std::string& out, unsigned long codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Decodes a chunked body; nothing when it is malformed or incomplete.
std::optional<std::string> Unchunk(std::string_view data) {
    std::string body;
    while (true) {
        // Each round takes one chunk: a hexadecimal size line, that many bytes and a line break.
        // "4", "Wiki", "0", each on its line, gives "Wiki".
        const auto lineEnd = data.find("\r\n");
        if (lineEnd == std::string_view::npos)
            return std::nullopt;
        // The size ends at a semicolon, if an extension follows it, or at the line's end.
        const std::string sizeText(data.substr(0, data.find_first_of(";\r")));
        size_t size = 0;
        try {
            size = std::stoul(sizeText, nullptr, 16);
        } catch (...) {
            return std::nullopt;
        }
        data.remove_prefix(lineEnd + 2);
        // A size of zero marks the last chunk; whatever follows it is not looked at.
        if (size == 0)
            return body;
        // The two extra bytes are the line break after the chunk, which must have arrived as well.
        if (data.size() < size + 2)
            return std::nullopt;
        body.append(data.substr(0, size));
        data.remove_prefix(size + 2);
    }
}

// Turns %41 into A. A percent sign without two hex digits after it is kept as it stands, so "100%"
// comes back unchanged, and a plus sign is not turned into a blank.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The extension is compared in lower case, so PAGE.HTM is served as HTML too; an unknown one is
// sent as plain bytes.
std::string ContentType(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types = {
        {".htm", "text/html"},      {".html", "text/html"},   {".css", "text/css"},
        {".js", "text/javascript"}, {".png", "image/png"},    {".gif", "image/gif"},
        {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},  {".svg", "image/svg+xml"},
        {".txt", "text/plain"},     {".ico", "image/x-icon"}, {".json", "application/json"}};
    const auto found = types.find(Lower(file.extension().string()));
    return found != types.end() ? found->second : "application/octet-stream";
}

// Content-Length gives the body's size even when the body is left out, as a reply to HEAD should.
// The no-store header keeps the browser from reusing a copy, so a second visit reaches the site
// and is recorded again.
std::string Response(int status, std::string_view reason, const std::string& type,
                     const std::string& body, bool withBody) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    text += "Content-Type: " + type + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (withBody)
        text += body;
    return text;
}

// Sends all the data or returns false. A send may take only part, so the view shrinks by what went
// out and the loop goes on.
bool SendAll(int fd, std::string_view data, SteadyClock::time_point deadline) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and end the
        // whole test program.
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket does not block, so a full send buffer is waited out here, within what is
            // left of the deadline.
            pollfd waitFor{fd, POLLOUT, 0};
            if (poll(&waitFor, 1, RemainingMs(deadline)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

// One deadline covers connecting, sending and receiving together. An empty result means no
// complete reply; an HTTP error status is still a reply and is returned.
std::optional<HttpResponse> HttpGet(int port, std::string_view target, Milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    // Closes the socket on every way out of the function.
    struct Closer {
        int Fd;
        ~Closer() { close(Fd); }
    } closer{fd};

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return std::nullopt;
        // The connection is still being made. The socket turns writable when the attempt ends,
        // whether it worked or not, so SO_ERROR has to tell a refused connection from a made one.
        pollfd waitFor{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (poll(&waitFor, 1, RemainingMs(deadline)) <= 0 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    const std::string request = "GET " + std::string(target) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, request, deadline))
        return std::nullopt;

    std::string data;
    std::optional<size_t> headerEnd;
    HttpResponse response;
    std::optional<size_t> contentLength;
    bool chunked = false;
    while (true) {
        // The body is checked before the next read because it may have come along with the
        // headers; waiting first could use up the whole timeout for data that is already here.
        if (headerEnd) {
            const std::string_view body = std::string_view(data).substr(*headerEnd);
            if (contentLength && body.size() >= *contentLength) {
                response.Body = std::string(body.substr(0, *contentLength));
                return response;
            }
            if (chunked) {
                // Decoding starts afresh after each read, and an empty result just means reading
                // on. No end mark is needed beyond the last chunk's.
                if (auto decoded = Unchunk(body)) {
                    response.Body = *decoded;
                    return response;
                }
            }
        }
        pollfd waitFor{fd, POLLIN, 0};
        if (poll(&waitFor, 1, RemainingMs(deadline)) <= 0)
            return std::nullopt;
        char buffer[16384];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            // The server closed: complete only when nothing said the body should be longer.
            if (!headerEnd || contentLength || chunked)
                return std::nullopt;
            response.Body = data.substr(*headerEnd);
            return response;
        }
        data.append(buffer, static_cast<size_t>(got));
        if (!headerEnd) {
            // The whole data is searched, not just the latest piece, since the blank line can be
            // split between two reads.
            const auto end = data.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            // Skips the four bytes of the blank line: found at 100, the body starts at 104.
            headerEnd = end + 4;
            const std::string head = data.substr(0, end);
            size_t lineStart = 0;
            size_t lineEnd = head.find("\r\n");
            const std::string statusLine = head.substr(0, lineEnd);
            // Twelve characters are the least that hold "HTTP/1.1", a blank and three digits, so
            // the status can be cut out at position 9.
            if (statusLine.rfind("HTTP/1.", 0) != 0 || statusLine.size() < 12)
                return std::nullopt;
            try {
                response.StatusCode = std::stoi(statusLine.substr(9, 3));
            } catch (...) {
                return std::nullopt;
            }
            // The head was cut before its blank line, so its last header has no line break; the
            // search then gives npos, the rest is taken as that line and the loop ends.
            while (lineEnd != std::string::npos) {
                lineStart = lineEnd + 2;
                lineEnd = head.find("\r\n", lineStart);
                const std::string line =
                    head.substr(lineStart, lineEnd == std::string::npos ? std::string::npos
                                                                        : lineEnd - lineStart);
                const auto colon = line.find(':');
                // Names are stored in lower case for the lookups below, as HTTP ignores their
                // case. If a header is repeated, the last value stays.
                if (colon != std::string::npos)
                    response.Headers[Lower(TrimSpaces(line.substr(0, colon)))] =
                        TrimSpaces(line.substr(colon + 1));
            }
            // Chunked encoding wins over a Content-Length, as HTTP has it, so the length is then
            // left unset and cannot cut the body short.
            if (const auto found = response.Headers.find("transfer-encoding");
                found != response.Headers.end() &&
                Lower(found->second).find("chunked") != std::string::npos)
                chunked = true;
            else if (const auto length = response.Headers.find("content-length");
                     length != response.Headers.end()) {
                try {
                    contentLength = std::stoul(length->second);
                } catch (...) {
                    return std::nullopt;
                }
            }
        }
    }
}

// Works in one pass and never looks again at what it wrote, so "&amp;lt;" becomes "&lt;" and not
// "<". Anything it does not know is copied unchanged.
std::string DecodeHtmlEntities(std::string_view text) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const auto semicolon = text.find(';', i + 1);
            // A semicolon further away does not belong to this ampersand, which may just separate
            // parameters in an address. The limit also leaves at most eight digits, so stoul below
            // cannot overflow.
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
                    // stoul would throw without digits and would stop quietly at a wrong
                    // character, so "&#x;" and "&#12z;" are ruled out first and stay as text.
                    const bool valid =
                        !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
                            return hex ? std::isxdigit(static_cast<unsigned char>(c))
                                       : std::isdigit(static_cast<unsigned char>(c));
                        });
                    if (valid) {
                        const unsigned long codePoint =
                            std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
                        // Zero and values beyond the last Unicode code point are left as written.
                        if (codePoint > 0 && codePoint <= 0x10FFFF) {
                            AppendUtf8(out, codePoint);
                            i = semicolon + 1;
                            continue;
                        }
                    }
                }
            }
        }
        // Reached by ordinary characters and by an ampersand that starts no known entity; only one
        // character is copied, and the text after it is looked at anew.
        out += text[i++];
    }
    return out;
}

// Makes text fit for an element or a quoted attribute: "/a?x=1&y=2" becomes "/a?x=1&amp;y=2".
// DecodeHtmlEntities turns it back.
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

// An empty result means that the inspector did not answer properly; an empty list means that it
// answered and has no pages.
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
        // The address lies between the end of the opening tag and the closing div. A row that is
        // cut off ends the search, and the addresses found before it are kept.
        const size_t start = page.find('>', at);
        if (start == std::string::npos)
            break;
        const size_t end = page.find("</div>", start);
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
            // Each try has a second of its own. An inspector that does not answer yet counts as
            // not found, so the wait can start before the viewer is ready.
            const auto urls = InspectorUrls(port, 1s);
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

// The whole address must be equal, fragment included.
std::optional<std::string> WaitForUrl(int port, std::string_view expected, Milliseconds timeout) {
    return WaitForUrl(
        port, [&](const std::string& url) { return url == expected; }, timeout);
}

LoopbackSite::LoopbackSite() : LoopbackSite(0) {}

LoopbackSite::LoopbackSite(std::filesystem::path root) : LoopbackSite(0, std::move(root)) {}

// Port 0 lets the system pick a free port, which getsockname then reads back into address. Without
// a root folder the site makes up a page for every target.
LoopbackSite::LoopbackSite(int port, std::optional<std::filesystem::path> root)
    : Root(std::move(root)) {
    ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (ListenFd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    // A fixed port may still hold connections in TIME_WAIT from an earlier test.
    const int yes = 1;
    setsockopt(ListenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(ListenFd, 64) != 0 ||
        getsockname(ListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(WakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The error number is saved first, as close may change it. The destructor does not run
        // when a constructor throws, so the socket is closed here.
        const int error = errno;
        close(ListenFd);
        throw std::system_error(error, std::generic_category(),
                                "LoopbackSite on 127.0.0.1:" + std::to_string(port));
    }
    ListeningPort = ntohs(address.sin_port);
    // Started last, because the thread uses the socket and the pipe at once.
    Worker = std::thread([this] { Serve(); });
}

// The byte in the pipe wakes the thread from its poll. The descriptors are closed only after the
// join; otherwise the thread could still use one, or another file that had been given its number.
LoopbackSite::~LoopbackSite() {
    [[maybe_unused]] auto written = write(WakeFds[1], "x", 1);
    if (Worker.joinable())
        Worker.join();
    close(ListenFd);
    close(WakeFds[0]);
    close(WakeFds[1]);
}

std::string LoopbackSite::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(ListeningPort) + std::string(path);
}

// Returns a copy, so the caller can go through it while new requests come in.
std::vector<std::string> LoopbackSite::RequestPaths() const {
    std::lock_guard guard(Lock);
    return Requests;
}

void LoopbackSite::ClearRequests() {
    std::lock_guard guard(Lock);
    Requests.clear();
}

// Looks at all requests since the last ClearRequests, so one that arrived before the call counts
// too. The target is compared as it was sent, with its query and escapes.
bool LoopbackSite::WaitForRequest(std::string_view target, Milliseconds timeout) const {
    return WaitUntil(
        [&] {
            const auto paths = RequestPaths();
            return std::find(paths.begin(), paths.end(), target) != paths.end();
        },
        timeout, 20ms);
}

// The target is both title and heading, so a test can tell from the title which address was
// loaded.
std::string LoopbackSite::GeneratedPage(std::string_view target) {
    const std::string escaped = EscapeHtml(target);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escaped +
           "</title></head><body><h1>" + escaped + "</h1></body></html>\n";
}

// In "GET /a?b HTTP/1.1" the blanks are at 3 and 8, so the target is the four characters from 4,
// "/a?b".
std::string LoopbackSite::Respond(const std::string& request) {
    const std::string requestLine = request.substr(0, request.find("\r\n"));
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return Response(400, "Bad Request", "text/plain", "bad request\n", true);
    const std::string method = requestLine.substr(0, firstSpace);
    const std::string target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
        // Recorded before the method and the file are looked at, so refused and missing targets
        // are listed as well. The block frees the lock before any file is read.
        std::lock_guard guard(Lock);
        Requests.push_back(target);
    }
    const std::optional<std::filesystem::path>& root = Root;
    const bool withBody = method != "HEAD";
    if (method != "GET" && method != "HEAD")
        return Response(405, "Method Not Allowed", "text/plain", "method not allowed\n", true);
    if (!root)
        return Response(200, "OK", "text/html; charset=utf-8", GeneratedPage(target), withBody);

    // The query is cut off before decoding, so an escaped question mark, %3F, stays part of the
    // file name.
    const std::string path = PercentDecode(target.substr(0, target.find_first_of("?#")));
    // The leading slash has to go: joining an absolute path to the root would replace the root.
    const std::filesystem::path relative = std::filesystem::path(path).relative_path();
    for (const auto& part : relative) {
        // The path is already decoded here, so "%2e%2e" is refused like "..".
        if (part == "..")
            return Response(403, "Forbidden", "text/plain", "forbidden\n", withBody);
    }
    std::filesystem::path file = *root / relative;
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        // The first name that exists is used. With neither, the path still names a folder, and the
        // reply is 404.
        for (const char* index : {"index.htm", "index.html"}) {
            if (std::filesystem::is_regular_file(file / index, error)) {
                file /= index;
                break;
            }
        }
    }
    const auto contents =
        std::filesystem::is_regular_file(file, error) ? ReadFile(file) : std::nullopt;
    if (!contents)
        return Response(404, "Not Found", "text/html; charset=utf-8",
                        GeneratedPage("404 " + target), withBody);
    return Response(200, "OK", ContentType(file), *contents, withBody);
}

// The thread's loop, which serves all connections in turn until the pipe wakes it. A connection
// gets one reply and is then closed.
void LoopbackSite::Serve() {
    struct Connection {
        int Fd;
        std::string Data;
        SteadyClock::time_point Opened;
    };
    std::vector<Connection> connections;
    while (true) {
        // Entry 0 is the pipe, entry 1 the listening socket, and connection n has entry n + 2. The
        // timeout of 200 ms lets the sweep for unused connections run without any traffic.
        std::vector<pollfd> waits{{WakeFds[0], POLLIN, 0}, {ListenFd, POLLIN, 0}};
        for (const auto& connection : connections)
            waits.push_back({connection.Fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), 200) < 0 && errno != EINTR)
            break;
        if (waits[0].revents)
            break;
        if (waits[1].revents & POLLIN) {
            // The socket does not block, so accepting goes on until no connection is waiting.
            while (true) {
                const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                connections.push_back({fd, {}, SteadyClock::now()});
            }
        }
        // Poll results refer to the connections as they were before this round's accepts.
        for (size_t i = 2; i < waits.size(); ++i) {
            if (!waits[i].revents)
                continue;
            auto& connection = connections[i - 2];
            char buffer[8192];
            const ssize_t got = recv(connection.Fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {
                close(connection.Fd);
                // Closed connections are only marked with -1 here; removing one now would shift
                // the others away from their poll entries. They are erased at the end of the
                // round.
                connection.Fd = -1;
                continue;
            }
            connection.Data.append(buffer, static_cast<size_t>(got));
            // A request may come in pieces, so it is kept until its blank line arrives; at 64 KB
            // it is answered as it is.
            if (connection.Data.find("\r\n\r\n") == std::string::npos &&
                connection.Data.size() < 65536)
                continue;
            // The two seconds limit how long a slow reader can hold up the only thread.
            SendAll(connection.Fd, Respond(connection.Data), SteadyClock::now() + 2s);
            shutdown(connection.Fd, SHUT_WR);
            close(connection.Fd);
            connection.Fd = -1;
        }
        // Connections opened in advance and never used are dropped after a while.
        const auto now = SteadyClock::now();
        for (auto& connection : connections) {
            if (connection.Fd >= 0 && now - connection.Opened > 10s) {
                close(connection.Fd);
                connection.Fd = -1;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.Fd < 0; });
    }
    for (const auto& connection : connections)
        close(connection.Fd);
}

} // namespace e2e
