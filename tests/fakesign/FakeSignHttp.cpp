// The fake sign's web server: one request per connection, answered from the file store, with
// faults cut into the response where a test asks for them. Hand-written on sockets so that
// bytes can be withheld, delayed or cut anywhere.

#include "tests/fakesign/FakeSign.h"
#include "tests/fakesign/SocketHelpers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace fakesign {

namespace {

// Cap on the buffered request head in httpServe. The size is checked before each read, so once
// more than 16 KiB has arrived without a blank line the connection is dropped with no answer.
constexpr std::size_t MaxRequestHead = 16 * 1024;

// The answer built from the store before any fault is applied. The defaults give a 200 file reply,
// so a served file only needs its body filled in.
struct Response {
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::string body;
};

// Status codes not listed get the placeholder "Status", so a Status fault with any code still
// yields a well-formed status line.
std::string reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A small HTML page naming the status; for example, 404 gives "<html><body><h1>404 Not
// Found</h1></body></html>\n". It is also the base of the 302 redirect answer.
Response errorPage(int status)
{
    Response r;
    r.status = status;
    r.reason = reasonOf(status);
    r.contentType = "text/html";
    r.body = "<html><body><h1>" + std::to_string(status) + " " + r.reason + "</h1></body></html>\n";
    return r;
}

// With withLength false, Content-Length is left out, so the client can only find the end of the
// body by the connection closing. Connection: close is always sent, matching one request per
// connection.
std::string head(const Response& r, bool withLength)
{
    std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
    h += "Content-Type: " + r.contentType + "\r\n";
    if (withLength)
        h += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [name, value] : r.extraHeaders)
        h += name + ": " + value + "\r\n";
    h += "Connection: close\r\n\r\n";
    return h;
}

bool sendText(int fd, const std::string& s)
{
    return detail::sendAll(fd, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

} // namespace

// Loops below poll this in short steps, so a stop request ends them within about one poll
// interval.
bool FakeSign::stopping() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

// Keeps the listening socket in line with the fault: open for anything but Refuse, closed for
// Refuse so connections are refused. The socket is opened or closed outside the lock, then
// httpListenerOpen_ is published and waiters in setHttpFault are woken. Returns false only when
// opening fails.
bool FakeSign::reconcileHttpListener()
{
    bool want;
    {
        std::lock_guard lock(mutex_);
        want = httpFault_.kind != HttpFault::Refuse;
    }
    bool ok = true;
    if (want && httpListenFd_ < 0) {
        httpListenFd_ = detail::openListener(address_, httpPort_);
        ok = httpListenFd_ >= 0;
    } else if (!want && httpListenFd_ >= 0) {
        ::close(httpListenFd_);
        httpListenFd_ = -1;
    }
    {
        std::lock_guard lock(mutex_);
        httpListenerOpen_ = httpListenFd_ >= 0;
    }
    cv_.notify_all();
    return ok;
}

// Stores the fault, then waits up to 5 seconds for the server loop to open or close the listener
// to match. A test that sets Refuse can then connect straight away and be refused. It returns on
// timeout or stop as well.
void FakeSign::setHttpFault(const HttpFaultSpec& fault)
{
    std::unique_lock lock(mutex_);
    httpFault_ = fault;
    const bool want = fault.kind != HttpFault::Refuse;
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stop_ || httpListenerOpen_ == want; });
}

// Hands out the fault for one request: None, Refuse or times 0 give nothing, and onlyPath
// restricts it to that exact target. A positive times is counted down, and the fault is cleared on
// reaching zero; for example, times 2 hits two requests, then None. A negative times is never
// counted, so it hits every request.
std::optional<HttpFaultSpec> FakeSign::takeHttpFault(const std::string& target)
{
    std::lock_guard lock(mutex_);
    if (httpFault_.kind == HttpFault::None || httpFault_.kind == HttpFault::Refuse || httpFault_.times == 0)
        return std::nullopt;
    if (httpFault_.onlyPath && *httpFault_.onlyPath != target)
        return std::nullopt;
    HttpFaultSpec f = httpFault_;
    if (httpFault_.times > 0 && --httpFault_.times == 0)
        httpFault_ = HttpFaultSpec{};
    return f;
}

std::vector<std::string> FakeSign::httpRequests() const
{
    std::lock_guard lock(mutex_);
    return httpRequests_;
}

void FakeSign::clearHttpRequests()
{
    std::lock_guard lock(mutex_);
    httpRequests_.clear();
}

// True once at least n targets have been recorded; httpServe notifies cv_ after each one. False on
// timeout.
bool FakeSign::waitHttpRequests(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return httpRequests_.size() >= n; });
}

// httpRun counts each accepted connection and each closed one; this is true once every accepted
// connection has been closed.
bool FakeSign::waitHttpClientsClosed(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return httpClosed_ >= httpAccepted_; });
}

// An explicit IndexPage wins; otherwise each stored file is listed as a link plus its size in
// bytes. It reads state_, so httpServe calls it with mutex_ held.
std::string FakeSign::indexPage() const
{
    if (state_.IndexPage)
        return *state_.IndexPage;
    std::string page = "<html><head><title>Files</title></head><body>\n<h1>Files</h1>\n<ul>\n";
    for (const auto& [name, bytes] : state_.Files)
        page += "<li><a href=\"/" + name + "\">" + name + "</a> " + std::to_string(bytes.size()) + "</li>\n";
    page += "</ul>\n</body></html>\n";
    return page;
}

// Polls in 10 ms steps until the socket is ready to read (a peer that closed counts as ready), the
// deadline passes, or a stop is requested. Only readiness returns true.
bool FakeSign::httpWaitReadable(int fd, int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
    return false;
}

// Keeps the connection open, reading and discarding input, until the peer closes or errors, a stop
// is requested, or 300 rounds of at most 100 ms each have passed.
void FakeSign::httpHold(int fd) const
{
    for (int waited = 0; waited < 30000; waited += 100) {
        if (!httpWaitReadable(fd, 100)) {
            if (stopping())
                return;
            continue;
        }
        char tmp[256];
        if (::recv(fd, tmp, sizeof tmp, 0) <= 0)
            return;
    }
}

// One connection is served fully before the next accept, so a Silent or Stall fault delays every
// later client until its hold ends. The accepted and closed counts bracket the serving for
// waitHttpClientsClosed.
void FakeSign::httpRun()
{
    while (!stopping()) {
        reconcileHttpListener();
        // The listener is closed while the fault is Refuse; the loop sleeps briefly and checks the
        // fault again.
        if (httpListenFd_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{httpListenFd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const int fd = ::accept4(httpListenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++httpAccepted_;
        }
        httpServe(fd);
        ::close(fd);
        {
            std::lock_guard lock(mutex_);
            ++httpClosed_;
        }
        cv_.notify_all();
    }
}

// Reads the head up to the blank line (any body is ignored), records the target, builds the
// store's answer, then lets a fault replace, cut, delay or withhold it.
void FakeSign::httpServe(int fd)
{
    // Request head, up to the blank line.
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() > MaxRequestHead || !httpWaitReadable(fd, 5000))
            return;
        char tmp[1024];
        const ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
        if (r <= 0)
            return;
        request.append(tmp, static_cast<std::size_t>(r));
    }
    // "GET /a.txt HTTP/1.1" gives method GET and target /a.txt. A line with no space gives an
    // empty target, and a line with one space gives the rest of the line.
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    const std::string method = line.substr(0, sp1);
    const std::string target =
        sp1 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 == std::string::npos ? sp2 : sp2 - sp1 - 1);
    {
        std::lock_guard lock(mutex_);
        // The target is recorded before any check, so malformed and non-GET requests are counted
        // too.
        httpRequests_.push_back(target);
    }
    cv_.notify_all();

    // The answer the sign would give, from its store.
    Response resp;
    // A method other than GET gets 405; a GET whose target does not start with '/' gets 400.
    if (method != "GET" || target.empty() || target[0] != '/') {
        resp = errorPage(method != "GET" ? 405 : 400);
    } else {
        std::lock_guard lock(mutex_);
        if (target == "/") {
            resp.contentType = "text/html";
            resp.body = indexPage();
        } else if (const auto it = state_.Files.find(target.substr(1)); it != state_.Files.end()) {
            resp.body.assign(it->second.begin(), it->second.end());
        } else {
            resp = errorPage(404);
        }
    }

    // The fault is taken after the answer is built, and each served request uses up one of its
    // times.
    const std::optional<HttpFaultSpec> fault = takeHttpFault(target);
    const HttpFault kind = fault ? fault->kind : HttpFault::None;
    // The number of body bytes sent before a cut or stall: count capped at the body size, or else
    // half the body; a 1000-byte body with no count sends 500.
    const std::size_t part = fault && fault->count ? std::min(*fault->count, resp.body.size()) : resp.body.size() / 2;

    switch (kind) {
    case HttpFault::Silent:
        httpHold(fd);
        return;
    case HttpFault::Status:
        resp = errorPage(fault->status);
        break;
    case HttpFault::Redirect:
        resp = errorPage(302);
        resp.extraHeaders.emplace_back("Location", fault->location);
        break;
    // Keeps the headers but forces 200 and a zero-length body, even over a 404 answer.
    case HttpFault::EmptyBody:
        resp.status = 200;
        resp.reason = "OK";
        resp.body.clear();
        break;
    // Advertises the full length but sends only part of the body, then shuts both directions.
    case HttpFault::CutBody:
        sendText(fd, head(resp, true) + resp.body.substr(0, part));
        ::shutdown(fd, SHUT_RDWR);
        return;
    // The same partial send as CutBody, but the connection stays open until the hold ends.
    case HttpFault::Stall:
        sendText(fd, head(resp, true) + resp.body.substr(0, part));
        httpHold(fd);
        return;
    // Sends one byte at a time with delayMs between bytes, then falls through to the common
    // shutdown and hold.
    case HttpFault::Trickle:
        if (!sendText(fd, head(resp, true)))
            return;
        for (const char c : resp.body) {
            if (!sendText(fd, std::string(1, c)) || stopping())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        }
        break;
    // No Content-Length; only the write shutdown marks the end of the body.
    case HttpFault::NoLength:
        sendText(fd, head(resp, false) + resp.body);
        ::shutdown(fd, SHUT_WR);
        httpHold(fd);
        return;
    default:
        break;
    }
    if (kind != HttpFault::Trickle)
        sendText(fd, head(resp, true) + resp.body);
    // Let the client read everything and close first, so no reset cuts the response short.
    ::shutdown(fd, SHUT_WR);
    httpHold(fd);
}

} // namespace fakesign
