/*
 * Runs one blocking HTTP GET by driving a libcurl multi handle in a polling loop, so the idle
 * time-out and the rate floor can be checked between polls. The header, body and pre-request
 * callbacks all write into one Transfer record on get's stack, and the loop reads it to decide
 * when to stop. After the loop, get turns the flags recorded there into an exception or a
 * GetResult. libcurl's global state is set up once per process before the first transfer.
 */
#include "sign/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Runs curl_global_init at most once per process, even with concurrent callers, and keeps its
// result, so every later call throws the same error if that first initialisation failed.
void globalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw TransferError(std::string("cannot initialise libcurl: ") + curl_easy_strerror(result));
}

// Lets unique_ptr release the easy and multi handles on every exit from get, including throws.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// State of one transfer, shared with the callbacks.
struct Transfer {
    CURL* easy = nullptr;
    const GetOptions* options = nullptr;
    const BodySink* sink = nullptr;
    // Set by onConnected; the idle and rate checks in get stay off until then, leaving the wait
    // before it to the connect time-out.
    bool connected = false;
    bool headersDone = false;
    // Final status, set only when the header block of a non-1xx response ends.
    long status = 0;
    bool errorStatus = false; // stopped at the end of the headers of a non-2xx response
    bool tooLarge = false;
    std::uint64_t bodyBytes = 0;
    std::uint64_t receivedBytes = 0; // headers and body, for the rate floor
    // An exception from the sink, kept so get can rethrow it after the transfer has wound down
    // instead of letting it cross libcurl's C frames.
    std::exception_ptr sinkError;
    // Time of the last callback activity; the idle check in get measures silence from here.
    Clock::time_point lastByte = Clock::now();
};

// Pre-request callback: libcurl calls it once the connection is made, just before the request is
// sent, so it marks the start of the idle and rate checks.
int onConnected(void* clientp, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(clientp);
    t->connected = true;
    t->lastByte = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called for every header line; the empty line ends a header block.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto* t = static_cast<Transfer*>(userdata);
    const std::size_t len = size * count;
    t->lastByte = Clock::now();
    t->receivedBytes += len;
    // A header block ends with a bare CRLF or LF line; only then is the response code of that
    // block settled.
    const bool blankLine = (len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n');
    if (!blankLine)
        return len;
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code <= 199)
        return len; // an interim response; the final one follows
    t->status = code;
    t->headersDone = true;
    // Returning a count other than len makes libcurl abort the transfer with a write error; get
    // checks errorStatus before that error, so a non-2xx response comes back as a result, not an
    // exception.
    if (!isSuccess(code)) {
        t->errorStatus = true;
        return 0; // stop here: the body of an error or a redirection is not wanted
    }
    // An announced length over the cap stops the transfer before any body byte, e.g. a
    // Content-Length of 300 MiB against the default 256 MiB cap. A missing length reads as -1 and
    // is left to onBody's running count.
    curl_off_t announced = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::uint64_t>(announced) > t->options->MaxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    return len;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto* t = static_cast<Transfer*>(userdata);
    const std::size_t len = size * count;
    t->lastByte = Clock::now();
    t->receivedBytes += len;
    if (!t->headersDone || !isSuccess(t->status))
        return 0; // never hand on a body whose status is not known to be a success
    // The cap counts bytes already handed on plus this chunk: with a cap of 100 and 90 bytes sent,
    // a 20-byte chunk is refused whole, so the sink never sees more than the cap.
    if (t->bodyBytes + len > t->options->MaxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    try {
        (*t->sink)(reinterpret_cast<const std::uint8_t*>(data), len);
    } catch (...) {
        t->sinkError = std::current_exception();
        return 0;
    }
    // Counted only after the sink accepted the chunk, so BodyBytes is what the sink really
    // received.
    t->bodyBytes += len;
    return len;
}

template <class T> void setopt(CURL* c, CURLoption o, T v)
{
    if (const CURLcode rc = curl_easy_setopt(c, o, v); rc != CURLE_OK)
        throw TransferError(std::string("cannot set up the HTTP transfer: ") + curl_easy_strerror(rc));
}

} // namespace

std::string baseAddress(const std::string& host, std::uint16_t port)
{
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + h + (port == 80 ? "" : ":" + std::to_string(port)) + "/";
}

GetResult get(const std::string& url, const GetOptions& options, const BodySink& sink)
{
    globalInit();
    const std::string what = "GET " + url + ": ";

    // The multi handle holds only this one easy handle; it exists so the loop below can wake every
    // slice and check the timers.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw TransferError(what + "cannot create an HTTP client");

    Transfer t;
    t.easy = easy.get();
    t.options = &options;
    t.sink = &sink;
    char errbuf[CURL_ERROR_SIZE] = {};

    CURL* c = easy.get();
    setopt(c, CURLOPT_URL, url.c_str());
    // Plain HTTP only, no redirects, no proxy (the empty proxy and the no-proxy list of * both
    // switch it off), no signals, the path sent unchanged, HTTP/1.1 without 0.9 responses, and a
    // fresh connection never reused.
    setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    setopt(c, CURLOPT_PROXY, "");
    setopt(c, CURLOPT_NOPROXY, "*");
    setopt(c, CURLOPT_NOSIGNAL, 1L);
    setopt(c, CURLOPT_PATH_AS_IS, 1L);
    setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    setopt(c, CURLOPT_HTTP09_ALLOWED, 0L);
    setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    setopt(c, CURLOPT_FORBID_REUSE, 1L);
    // Non-positive time-outs are raised to 1 ms, because 0 would give libcurl's default rather
    // than a short limit.
    setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, options.ConnectTimeoutMs)));
    setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // All three callbacks receive &t, so t must outlive the handle's membership in the multi
    // handle.
    setopt(c, CURLOPT_PREREQFUNCTION, &onConnected);
    setopt(c, CURLOPT_PREREQDATA, static_cast<void*>(&t));
    setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    setopt(c, CURLOPT_HEADERDATA, static_cast<void*>(&t));
    setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    setopt(c, CURLOPT_WRITEDATA, static_cast<void*>(&t));

    if (curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        throw TransferError(what + "cannot start the transfer");
    // Removes the easy handle from the multi handle on every exit; being declared after t and both
    // unique_ptrs, it runs before they are destroyed.
    struct Detach {
        CURLM* m;
        CURL* e;
        ~Detach() { curl_multi_remove_handle(m, e); }
    } detach{multi.get(), c};

    const auto idle = std::chrono::milliseconds(std::max(1, options.IdleTimeoutMs));
    const bool floorOn = options.MinRateBytesPerSecond > 0;
    const auto window = std::chrono::milliseconds(std::max(1, options.MinRateWindowMs));
    // Bytes required per window; the defaults give 1024 * 30000 / 1000 = 30720. Raised to at least
    // 1, so a rate of 1 over a 500 ms window still demands some progress.
    const std::uint64_t windowFloor = floorOn ? std::max<std::uint64_t>(1, options.MinRateBytesPerSecond *
                                                                               static_cast<std::uint64_t>(window.count()) /
                                                                               1000)
                                              : 0;
    // Poll wait: a quarter of the idle time-out clamped to 1..50 ms, and no more than a quarter of
    // the rate window, so each check fires well within its limit. With the defaults, 10000 / 4
    // clamps to 50 ms.
    int slice = std::clamp(options.IdleTimeoutMs / 4, 1, 50);
    if (floorOn)
        slice = std::min(slice, std::max(1, options.MinRateWindowMs / 4));
    bool stalled = false;
    bool tooSlow = false;
    bool windowOpen = false;
    Clock::time_point windowStart;
    std::uint64_t windowStartBytes = 0;
    for (;;) {
        int running = 0;
        if (const CURLMcode mc = curl_multi_perform(multi.get(), &running); mc != CURLM_OK)
            throw TransferError(what + curl_multi_strerror(mc));
        // Zero running handles means the transfer ended, normally or because a callback refused
        // data.
        if (running == 0)
            break;
        const auto now = Clock::now();
        if (t.connected && now - t.lastByte > idle) {
            stalled = true;
            break;
        }
        if (floorOn && t.connected) {
            // The first window starts on the first pass after connection; each later one starts
            // where the previous one ended, counting header and body bytes alike.
            if (!windowOpen) {
                windowOpen = true;
                windowStart = now;
                windowStartBytes = t.receivedBytes;
            } else if (now - windowStart >= window) {
                if (t.receivedBytes - windowStartBytes < windowFloor) {
                    tooSlow = true;
                    break;
                }
                windowStart = now;
                windowStartBytes = t.receivedBytes;
            }
        }
        if (const CURLMcode mc = curl_multi_poll(multi.get(), nullptr, 0, slice, nullptr); mc != CURLM_OK)
            throw TransferError(what + curl_multi_strerror(mc));
    }

    // A sink exception is reported first, then the time-outs, then the size cap, since a refused
    // chunk shows in libcurl only as a generic write error.
    if (t.sinkError)
        std::rethrow_exception(t.sinkError);
    if (stalled)
        throw TransferError(what + "no data received for " + std::to_string(options.IdleTimeoutMs) + " ms");
    if (tooSlow)
        throw TransferError(what + "fewer than " + std::to_string(windowFloor) + " bytes received in " +
                            std::to_string(window.count()) + " ms");
    if (t.tooLarge)
        throw TransferError(what + "the body is larger than the limit of " + std::to_string(options.MaxBodyBytes) +
                            " bytes");

    CURLcode rc = CURLE_OK;
    int left = 0;
    // Takes the completion code of this handle; if none is queued, rc stays CURLE_OK.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
            rc = msg->data.result;

    // A non-2xx status was cut short on purpose, so the write error it caused is ignored and the
    // status returned with no body bytes.
    if (t.errorStatus)
        return GetResult{t.status, 0};
    if (rc != CURLE_OK)
        throw TransferError(what + (errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc))));
    long code = 0;
    // Read from the handle again, so a 2xx response with an empty body, which never reaches
    // onBody, still reports its code.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    return GetResult{code, isSuccess(code) ? t.bodyBytes : 0};
}

} // namespace http
