#pragma once
// An in-process stand-in for a sign: answers the TCP command protocol from its own state on a
// loopback address, records every request frame, and injects faults on demand.
//
// Model of the sign: a command whose reply is spoiled by a fault (silence, early close, short
// reply, wrong byte) is not carried out; with surplus bytes or a trickled reply it is.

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

class FakeSign {
public:
    // Binds the command port on `address` (loopback only); port 0 picks a free one.
    explicit FakeSign(const std::string& address = "127.0.0.1", std::uint16_t commandPort = 0);
    ~FakeSign();
    FakeSign(const FakeSign&) = delete;
    FakeSign& operator=(const FakeSign&) = delete;

    const std::string& address() const { return address_; }
    std::uint16_t commandPort() const { return port_; }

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

    int acceptedConnections() const;
    int closedByClient() const; // connections the client closed after the exchange
    // Waits until every accepted connection has been closed by the client.
    bool waitClientsClosed(int timeoutMs) const;

private:
    void run();
    void serve(int fd);
    bool reconcileListener(); // opens or closes the port as the fault asks; false on failure
    std::optional<FaultSpec> takeFault(std::uint8_t cmd);
    Bytes answer(const Bytes& request, bool apply);
    bool waitReadable(int fd, int timeoutMs);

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
};

// True for 127.0.0.0/8 and ::1.
bool isLoopbackAddress(const std::string& address);

} // namespace fakesign
