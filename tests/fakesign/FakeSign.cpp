/*
 * Simulates a sign's command port: a background thread accepts one loopback TCP connection at a
 * time, reads one request frame whose length depends on its command byte, records it, answers from
 * the shared State, and can spoil the reply according to the current FaultSpec. State, the fault,
 * the recorded frames and the connection counters are guarded by mutex_, and cv_ announces each
 * change so tests can wait on it. reconcileListener opens or closes the port to follow a Refuse
 * fault. It is called from the accept loop and from waitReadable, so a fault set by a test takes
 * effect even while a connection is being served. The constructor opens both listeners before
 * starting the two threads, and the destructor stops and joins them before closing the sockets.
 */
#include "tests/fakesign/FakeSign.h"

#include "sign/ByteOrder.h"
#include "tests/fakesign/SocketHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace fakesign {

namespace {

// Replies are framed as STX, the command byte, the payload, then ETX; ACK is the payload of a
// successful acknowledgement and 0x00 that of a refused one.
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x01;
constexpr std::size_t FieldSize = 64;

// Total request length, including the two leading bytes read first. For example, 'p' needs 67
// bytes: two leading bytes, the 64-byte field at offset 2, and one more. Any other code, including
// unknown ones, needs 4.
std::size_t requestLength(std::uint8_t cmd)
{
    switch (cmd) {
    case 'p': case 'q': case 't': case 'x': case 'y':
        return FieldSize + 3;
    case 'd':
        return TDisplayConfig::Size + 3;
    default:
        return 4;
    }
}

// Raw 8-bit text field: the bytes as they are, at most 64, zero-filled.
Bytes rawField(const std::string& text)
{
    Bytes f(FieldSize, 0);
    std::copy_n(text.begin(), std::min(text.size(), FieldSize), f.begin());
    return f;
}

// Reads the text field from offset 2 up to the first zero byte, at most 64 bytes, and stops early
// on a request shorter than that.
std::string fieldText(const Bytes& request)
{
    std::string s;
    for (std::size_t i = 2; i < 2 + FieldSize && i < request.size() && request[i] != 0; ++i)
        s += static_cast<char>(request[i]);
    return s;
}

// For example, 'c' with a 64-byte field gives a 67-byte reply.
Bytes dataReply(std::uint8_t cmd, const Bytes& payload)
{
    Bytes r{STX, cmd};
    r.insert(r.end(), payload.begin(), payload.end());
    r.push_back(ETX);
    return r;
}

// Record must provide a static Size and an encode that writes exactly Size bytes.
template <class Record> Bytes recordBytes(const Record& rec)
{
    Bytes b(Record::Size);
    rec.encode(b.data());
    return b;
}

// Always 4 bytes long, so the default ShortReply of an acknowledgement keeps 3 bytes and
// EarlyClose sends 2.
Bytes ackReply(std::uint8_t cmd, bool ok) { return {STX, cmd, static_cast<std::uint8_t>(ok ? ACK : 0x00), ETX}; }

using detail::sendAll;

} // namespace

// Fixed values that the status and health replies carry until a test changes them through modify.
State::State()
{
    SetDefaultDisplayConfig(Config);
    Status.EspStatus.Status = 0x0012;
    Status.EspStatus.TZ_Offset = -300;
    Status.EspRevision = 104;
    Status.AtmelStatus.Status = 0x00A0;
    Status.AtmelStatus.AtmelRevision = 27;
    Status.AtmelStatus.RM28Version = {1, 2, 3};
    Health.AlmelTime = TAtTime{2024, 12, 13, 10, 40, 0};
    Health.AtStatus = 0x0001;
    Health.DisplayCnt = 42;
    Health.SensorData = TAtSensorData{3300, 12345, 5000, 3800, 3300, 10000, 512, 21};
}

namespace detail {

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a peer that has closed into an
// error return instead of a SIGPIPE. Returns false on an error or a zero-byte send.
bool sendAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Picks IPv6 when the address contains ':'. port is in and out: 0 lets the kernel choose, and
// getsockname writes back the bound port.
int openListener(const std::string& address, std::uint16_t& port)
{
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Allows the same port to be bound again right after a Refuse fault closes it, since
    // reconcileListener reopens on the port_ recorded the first time.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 16) != 0) {
        // errno is saved across close so the caller can report the bind or listen error with
        // strerror.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    socklen_t l = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &l);
    port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return fd;
}

} // namespace detail

bool isLoopbackAddress(const std::string& address)
{
    in_addr a4{};
    if (::inet_pton(AF_INET, address.c_str(), &a4) == 1)
        return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    return ::inet_pton(AF_INET6, address.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
}

FakeSign::FakeSign(const std::string& address, std::uint16_t commandPort, std::uint16_t httpPort)
    : address_(address), port_(commandPort), httpPort_(httpPort)
{
    if (!isLoopbackAddress(address))
        throw std::invalid_argument("the fake sign listens on loopback addresses only: " + address);
    if (!reconcileListener())
        throw std::runtime_error("fake sign: cannot listen on " + address + ":" + std::to_string(commandPort) + ": " +
                                 std::strerror(errno));
    // A throwing constructor runs no destructor, so the command socket that is already open is
    // closed here.
    if (!reconcileHttpListener()) {
        const int err = errno;
        ::close(listenFd_);
        throw std::runtime_error("fake sign: cannot listen on " + address + ":" + std::to_string(httpPort) + ": " +
                                 std::strerror(err));
    }
    thread_ = std::thread([this] { run(); });
    httpThread_ = std::thread([this] { httpRun(); });
}

// The threads check stop_ every few milliseconds through their short poll timeouts, so the joins
// return promptly. The sockets are closed only after the joins because the threads still use them
// until then.
FakeSign::~FakeSign()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (httpThread_.joinable())
        httpThread_.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (httpListenFd_ >= 0)
        ::close(httpListenFd_);
}

// Reads the wanted state under the lock but opens or closes the socket outside it. After the
// constructor, listenFd_ is touched only by the command thread. Publishing listenerOpen_ and
// notifying is what ends the wait in setFault. Returns false only when opening fails.
bool FakeSign::reconcileListener()
{
    bool want;
    {
        std::lock_guard lock(mutex_);
        want = fault_.kind != Fault::Refuse;
    }
    bool ok = true;
    if (want && listenFd_ < 0) {
        listenFd_ = detail::openListener(address_, port_);
        ok = listenFd_ >= 0;
    } else if (!want && listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    {
        std::lock_guard lock(mutex_);
        listenerOpen_ = listenFd_ >= 0;
    }
    cv_.notify_all();
    return ok;
}

void FakeSign::setFault(const FaultSpec& fault)
{
    std::unique_lock lock(mutex_);
    fault_ = fault;
    const bool want = fault.kind != Fault::Refuse;
    // Waits up to 5 s for the command thread to reconcile: with Refuse until the port is closed,
    // with any other kind until it is open. A stop ends the wait, and a time-out passes silently.
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stop_ || listenerOpen_ == want; });
}

// Consumes one use of the fault. With times 2 it applies to two commands and then resets to None.
// times -1 is never decremented, and a command that does not match onlyCommand uses nothing up.
std::optional<FaultSpec> FakeSign::takeFault(std::uint8_t cmd)
{
    std::lock_guard lock(mutex_);
    if (fault_.kind == Fault::None || fault_.kind == Fault::Refuse || fault_.times == 0)
        return std::nullopt;
    if (fault_.onlyCommand && *fault_.onlyCommand != cmd)
        return std::nullopt;
    FaultSpec f = fault_;
    if (fault_.times > 0 && --fault_.times == 0)
        fault_ = FaultSpec{};
    return f;
}

State FakeSign::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::vector<Bytes> FakeSign::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

void FakeSign::clearFrames()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
}

bool FakeSign::waitFrames(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= n; });
}

int FakeSign::acceptedConnections() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

int FakeSign::closedByClient() const
{
    std::lock_guard lock(mutex_);
    return closedByClient_;
}

// Both counts include connections that ended early, so this waits until every accepted connection
// has gone through markClosed.
bool FakeSign::waitClientsClosed(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closedByClient_ >= accepted_; });
}

// Polls in 10 ms slices so that a stop or a fault change is noticed mid-connection. True also when
// the peer has closed, which the caller's recv then reports as 0.
bool FakeSign::waitReadable(int fd, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return false;
        }
        reconcileListener();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// Connections are served one after another; a second client waits in the listen backlog until
// serve returns. While a Refuse fault holds, the loop sleeps 5 ms at a time.
void FakeSign::run()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        reconcileListener();
        if (listenFd_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
        }
        serve(fd);
    }
}

void FakeSign::serve(int fd)
{
    // Reads n bytes into buf; false when the client closed or went quiet.
    auto readN = [&](Bytes& buf, std::size_t n) {
        while (buf.size() < n) {
            if (!waitReadable(fd, 5000))
                return false;
            std::uint8_t tmp[128];
            const ssize_t r = ::recv(fd, tmp, std::min(sizeof tmp, n - buf.size()), 0);
            if (r <= 0)
                return false;
            buf.insert(buf.end(), tmp, tmp + r);
        }
        return true;
    };
    auto markClosed = [&] {
        ::close(fd);
        {
            std::lock_guard lock(mutex_);
            ++closedByClient_;
        }
        cv_.notify_all();
    };

    Bytes request;
    // The first two bytes are read first because the frame length depends on request[1]; readN
    // appends, so the second call reads only the rest.
    if (!readN(request, 2) || !readN(request, requestLength(request[1]))) {
        // A partial frame is still recorded so tests can see what arrived before the client
        // stopped.
        if (!request.empty()) {
            std::lock_guard lock(mutex_);
            frames_.push_back(request);
        }
        markClosed(); // wakes waitFrames too
        return;
    }
    const std::uint8_t cmd = request[1];
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(request);
    }
    cv_.notify_all();

    // The fault is taken after the frame is recorded, so frames() shows the request even when its
    // reply is spoiled.
    const std::optional<FaultSpec> fault = takeFault(cmd);
    const Fault kind = fault ? fault->kind : Fault::None;
    // Without apply, answer still builds the full reply but leaves the state unchanged, matching
    // the sign model in which a spoiled reply means the command was not carried out.
    const bool apply = kind == Fault::None || kind == Fault::Surplus || kind == Fault::Trickle;
    Bytes reply = answer(request, apply);

    switch (kind) {
    case Fault::Silent:
        reply.clear();
        break;
    // The connection is counted as closed here, so waitClientsClosed does not wait for a client
    // close that cannot come.
    case Fault::EarlyClose:
        sendAll(fd, reply.data(), reply.size() / 2);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        {
            std::lock_guard lock(mutex_);
            ++closedByClient_; // nothing left for the client to close
        }
        cv_.notify_all();
        return;
    case Fault::ShortReply:
        // For example, a 4-byte acknowledgement keeps 3 bytes by default. A count larger than the
        // reply keeps it whole, and an empty reply stays empty.
        reply.resize(std::min(reply.size(), fault->count.value_or(reply.empty() ? 0 : reply.size() - 1)));
        break;
    case Fault::WrongByte:
        // An offset past the end leaves the reply as it is. The default value inverts the byte, so
        // STX 0x02 becomes 0xFD.
        if (fault->offset < reply.size())
            reply[fault->offset] = fault->value.value_or(static_cast<std::uint8_t>(~reply[fault->offset]));
        break;
    case Fault::Surplus:
        reply.insert(reply.end(), fault->count.value_or(16), 0xAA);
        break;
    default:
        break;
    }

    if (kind == Fault::Trickle) {
        for (std::uint8_t b : reply) {
            if (!sendAll(fd, &b, 1))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        }
    } else if (!reply.empty()) {
        sendAll(fd, reply.data(), reply.size());
    }

    // Wait for the client to close its end.
    for (int waited = 0; waited < 30000;) {
        if (!waitReadable(fd, 100)) {
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    break;
            }
            waited += 100;
            continue;
        }
        std::uint8_t tmp[256];
        const ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
        if (r <= 0)
            break;
    }
    // Every path that reaches here is counted as closed, including a time-out.
    markClosed();
}

// Runs entirely under mutex_. Commands that change state use apply to decide whether to act;
// adding a bool to a counter adds 0 or 1.
Bytes FakeSign::answer(const Bytes& request, bool apply)
{
    const std::uint8_t cmd = request[1];
    std::lock_guard lock(mutex_);
    State& s = state_;
    switch (cmd) {
    case 'c':
        return dataReply(cmd, rawField(s.SerialNumber));
    case 'd':
        if (apply)
            s.Config = TDisplayConfig::decode(request.data() + 2);
        return ackReply(cmd, true);
    case 'e':
        return dataReply(cmd, recordBytes(s.Config));
    case 'f':
        return dataReply(cmd, recordBytes(s.Status));
    case 'g':
        return dataReply(cmd, recordBytes(s.Health));
    case 'h': {
        Bytes b(8);
        le::putI64(b.data(), s.TimeT);
        return dataReply(cmd, b);
    }
    case 'm':
        s.LogRotations += apply;
        return ackReply(cmd, true);
    case 'n':
        s.SftpInits += apply;
        return ackReply(cmd, true);
    case 'o':
        s.SftpDones += apply;
        return ackReply(cmd, true);
    case 'p':
        if (apply)
            s.WiFiPassword = fieldText(request);
        return ackReply(cmd, true);
    case 'q':
        if (apply)
            s.TZData = fieldText(request);
        return ackReply(cmd, true);
    case 'r':
        return dataReply(cmd, rawField(s.WiFiPassword));
    case 's':
        return dataReply(cmd, rawField(s.TZData));
    case 't': {
        // An unknown file name is refused whether or not apply is set.
        const auto it = s.Files.find(fieldText(request));
        if (it == s.Files.end())
            return ackReply(cmd, false);
        if (apply)
            s.Files.erase(it);
        return ackReply(cmd, true);
    }
    case 'x':
    case 'y':
        if (apply)
            s.UpdateRequests.push_back((cmd == 'x' ? "atmel:" : "esp:") + fieldText(request));
        return ackReply(cmd, true);
    case '}':
        s.Restarts += apply;
        return ackReply(cmd, true);
    default:
        // serve then sends nothing and only waits for the client to close.
        return {}; // unknown command: no answer
    }
}

TdmComm::Options linkOptions(const FakeSign& sign, int readTimeoutMs, int httpIdleTimeoutMs)
{
    TdmComm::Options o;
    o.Host = sign.address();
    o.Port = sign.commandPort();
    o.HttpPort = sign.httpPort();
    o.PauseMs = 0;
    o.ConnectTimeoutMs = 10000;
    o.ReadTimeoutMs = readTimeoutMs;
    o.HttpConnectTimeoutMs = 10000;
    o.HttpIdleTimeoutMs = httpIdleTimeoutMs;
    return o;
}

} // namespace fakesign
