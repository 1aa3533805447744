#pragma once
// One plain-HTTP GET on libcurl, the way the sign is spoken to: its own connection, no redirect
// followed, no proxy taken from the environment, no content encoding asked for, an explicit
// connect time-out and a time-out on silence, a cap on the body size, and the status checked
// before any body byte is handed on. A floor on the rate bounds a transfer that trickles.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace http {

struct GetOptions {
    int ConnectTimeoutMs = 10000;
    // Longest wait for any further byte once the connection is open (headers or body).
    int IdleTimeoutMs = 10000;
    // Largest body accepted; a larger one (announced or received) is a transfer failure.
    std::uint64_t MaxBodyBytes = 256ULL * 1024 * 1024;
    // Slowest transfer accepted once the connection is open: fewer than
    // MinRateBytesPerSecond * MinRateWindowMs / 1000 bytes (headers and body) received in one
    // window is a transfer failure. A rate of 0 turns the floor off.
    std::uint64_t MinRateBytesPerSecond = 1024;
    int MinRateWindowMs = 30000;
};

// The transfer failed: no connection, time-out, a rate under the floor, connection lost, a body
// shorter than its announced length, a body over the size cap, or a response that is not HTTP.
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the body of a success (2xx) response, in order. It may throw: the transfer then
// stops and the exception reaches the caller of get().
using BodySink = std::function<void(const std::uint8_t* data, std::size_t size)>;

struct GetResult {
    long Status = 0;             // final HTTP status
    std::uint64_t BodyBytes = 0; // bytes handed to the sink; 0 unless the status is 2xx
};

inline bool isSuccess(long status) { return status >= 200 && status <= 299; }

// GET url. A response whose status is not 2xx ends the transfer as soon as its headers are
// read: its body is neither read nor handed on, and the result carries the status. Throws
// TransferError on a failure of the transfer.
GetResult get(const std::string& url, const GetOptions& options, const BodySink& sink);

// "http://host/" for port 80, else "http://host:port/"; an IPv6 address goes in brackets.
std::string baseAddress(const std::string& host, std::uint16_t port);

} // namespace http
