#pragma once
// An in-process stand-in for a sign: answers the TCP command protocol from its own state on a
// loopback address, records every request frame, and injects faults on demand. It also runs
// the sign's web server: the index page at "/" and each file of its store by name, one request
// per connection, every request target recorded, with faults of its own.
//
// Model of the sign: a command whose reply is spoiled by a fault (silence, early close, short
// reply, wrong byte) is not carried out; with surplus bytes or a trickled reply it is.
// The web server and the command link share the file store: a file deleted over the command
// link is gone from the index page and answers 404.

#include "sign/CommData.h"
#include "sign/Kes40Struct.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakesign {

using Bytes = std::vector<std::uint8_t>;

struct State {
    std::string SerialNumber = "KS4001";
    TDisplayConfig Config;          // factory defaults unless set
    TDisplayStatus Status;
    TAtHealth Health;
    std::int64_t TimeT = 1734000000; // the sign's clock, Unix time
    std::string TZData = "EST5EDT,M3.2.0,M11.1.0";
    std::string WiFiPassword = "signpass";
    std::map<std::string, Bytes> Files; // the sign's file store, by name
    // Served at "/" as it is when set; otherwise the page lists the names of Files.
    std::optional<std::string> IndexPage;
    int Restarts = 0;
    int LogRotations = 0;
    int SftpInits = 0;
    int SftpDones = 0;
    std::vector<std::string> UpdateRequests; // "atmel:<fn>" / "esp:<fn>"

    State();
};

enum class Fault {
    None,
    Refuse,     // the port is closed: connections are refused
    Silent,     // the request is read, no answer follows; the connection stays open
    EarlyClose, // half the reply, then the sign closes the connection
    ShortReply, // `count` bytes of the reply (default: all but the last), then silence
    WrongByte,  // the reply with the byte at `offset` replaced by `value`
    Surplus,    // the reply followed by `count` extra bytes (default 16)
    Trickle,    // the reply one byte at a time, `delayMs` apart
};

struct FaultSpec {
    Fault kind = Fault::None;
    std::size_t offset = 0;
    std::optional<std::uint8_t> value; // default: the original byte inverted
    std::optional<std::size_t> count;
    int delayMs = 5;
    std::optional<std::uint8_t> onlyCommand; // apply to this command code only
    int times = -1;                          // number of commands it applies to; -1 = until cleared
};

// Faults of the web server. Each applies to the response the request would have had (a file,
// the index page or a 404).
enum class HttpFault {
    None,
    Refuse,    // the web port is closed: connections are refused
    Silent,    // the request is read, no answer follows; the connection stays open
    Status,    // the status `status` with a small error page as its body
    Redirect,  // 302 to `location`, with a small body
    EmptyBody, // 200 with Content-Length: 0
    CutBody,   // the full length announced, `count` body bytes sent (default half), then closed
    Stall,     // the full length announced, `count` body bytes sent (default half), then silence
    Trickle,   // the body one byte at a time, `delayMs` apart
    NoLength,  // the body without Content-Length, ended by closing the connection
};

struct HttpFaultSpec {
    HttpFault kind = HttpFault::None;
    int status = 500;
    std::string location = "/";
    std::optional<std::size_t> count{};
    int delayMs = 5;
    std::optional<std::string> onlyPath{}; // apply to this request target only ("/speed.lo$")
    int times = -1;                      // number of requests it applies to; -1 = until cleared
};

class FakeSign {
public:
    // Binds the command port and the web port on `address` (loopback only); port 0 picks a
    // free one.
    explicit FakeSign(const std::string& address = "127.0.0.1", std::uint16_t commandPort = 0,
                      std::uint16_t httpPort = 0);
    ~FakeSign();
    FakeSign(const FakeSign&) = delete;
    FakeSign& operator=(const FakeSign&) = delete;

    const std::string& address() const { return address_; }
    std::uint16_t commandPort() const { return port_; }
    std::uint16_t httpPort() const { return httpPort_; }

    // Takes effect for the next connection; Refuse closes the port before returning.
    void setFault(const FaultSpec& fault);
    void clearFault() { setFault(FaultSpec{}); }

    State state() const;
    template <class F> void modify(F&& f)
    {
        std::lock_guard lock(mutex_);
        f(state_);
    }

    // Every request frame received, in order.
    std::vector<Bytes> frames() const;
    void clearFrames();
    // Waits until at least n request frames are recorded; false when timeoutMs passes first.
    // A test that lets a client time out waits here before it checks what the sign received.
    bool waitFrames(std::size_t n, int timeoutMs = 10000) const;

    // Web server: takes effect for the next request; Refuse closes the port before returning.
    void setHttpFault(const HttpFaultSpec& fault);
    void clearHttpFault() { setHttpFault(HttpFaultSpec{}); }
    // Every request target received by the web server ("/", "/speed.lo$"), in order.
    std::vector<std::string> httpRequests() const;
    void clearHttpRequests();
    // Waits until at least n request targets are recorded; false when timeoutMs passes first.
    bool waitHttpRequests(std::size_t n, int timeoutMs = 10000) const;
    // Web connections the client has closed, against those accepted.
    bool waitHttpClientsClosed(int timeoutMs = 10000) const;

    int acceptedConnections() const;
    int closedByClient() const; // connections the client closed after the exchange
    // Waits until every accepted connection has been closed by the client.
    bool waitClientsClosed(int timeoutMs = 10000) const;

private:
    void run();
    void serve(int fd);
    bool reconcileListener(); // opens or closes the port as the fault asks; false on failure
    std::optional<FaultSpec> takeFault(std::uint8_t cmd);
    Bytes answer(const Bytes& request, bool apply);
    bool waitReadable(int fd, int timeoutMs);

    void httpRun();
    void httpServe(int fd);
    bool reconcileHttpListener();
    std::optional<HttpFaultSpec> takeHttpFault(const std::string& target);
    bool stopping() const;
    // Waits for input or the client's close on fd; false on time-out or stop.
    bool httpWaitReadable(int fd, int timeoutMs) const;
    // Keeps the connection until the client closes it (or the sign stops).
    void httpHold(int fd) const;
    std::string indexPage() const; // call with mutex_ held

    std::string address_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    bool stop_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    State state_;
    FaultSpec fault_;
    bool listenerOpen_ = false;
    std::vector<Bytes> frames_;
    int accepted_ = 0;
    int closedByClient_ = 0;
    std::thread thread_;

    std::uint16_t httpPort_ = 0;
    int httpListenFd_ = -1; // owned by the web server's thread once it runs
    HttpFaultSpec httpFault_;
    bool httpListenerOpen_ = false;
    std::vector<std::string> httpRequests_;
    int httpAccepted_ = 0;
    int httpClosed_ = 0;
    std::thread httpThread_;
};

// True for 127.0.0.0/8 and ::1.
bool isLoopbackAddress(const std::string& address);

// A command link to the fake sign for tests: no pause after commands. The default time-outs are
// long, so an answer that comes never misses them on a busy machine; a test that needs a time-out
// to fire passes a short one and waits for the sign to have the request (waitFrames).
TdmComm::Options linkOptions(const FakeSign& sign, int readTimeoutMs = 10000, int httpIdleTimeoutMs = 10000);

} // namespace fakesign
