#pragma once
// A blocking TCP client over POSIX sockets with explicit time-outs. Failures throw
// std::runtime_error; the socket is closed by the destructor on every path.

#include <cstddef>
#include <cstdint>
#include <string>

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Non-blocking connect, waiting at most timeoutMs for it to complete.
    void connect(const std::string& host, std::uint16_t port, int timeoutMs);
    // Writes every byte (no SIGPIPE).
    void sendAll(const std::uint8_t* data, std::size_t size);
    // Reads exactly size bytes, waiting at most timeoutMs each time for further bytes.
    void readExact(std::uint8_t* data, std::size_t size, int timeoutMs);
    // Drops every byte already received and not yet read, without waiting.
    void discardInput();
    void close();

private:
    int fd_ = -1;
};
