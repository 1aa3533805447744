/*
 * Wraps one non-blocking TCP socket behind blocking calls with time-outs. connect tries each
 * resolved address in turn and keeps the first that completes. sendAll and readExact then loop
 * over partial transfers, waiting with poll whenever the socket has no room or no data, and
 * discardInput empties what has already arrived. Every transfer needs the socket that connect
 * stored, and connect closes any earlier socket first.
 */
#include "sign/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what, int err)
{
    throw std::runtime_error(what + ": " + std::strerror(err));
}

// Waits for `events` on fd; false on time-out.
bool waitFor(int fd, short events, int timeoutMs)
{
    // An interrupted poll is retried with the full time-out again, so signals can stretch the
    // total wait.
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            fail("poll", errno);
    }
}

} // namespace

TcpClient::~TcpClient() { close(); }

void TcpClient::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TcpClient::connect(const std::string& host, std::uint16_t port, int timeoutMs)
{
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port as decimal text, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
        throw std::runtime_error("cannot resolve " + host + ": " + ::gai_strerror(rc));

    int lastErr = ECONNREFUSED;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        // Each socket is created non-blocking so the connect below can be bounded by timeoutMs. It
        // stays non-blocking afterwards, which is why sendAll and readExact handle EAGAIN.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                try {
                    if (!waitFor(fd, POLLOUT, timeoutMs)) {
                        err = ETIMEDOUT;
                    } else {
                        // A writable socket only means the attempt has finished; SO_ERROR tells
                        // whether it succeeded, with 0 meaning connected.
                        socklen_t len = sizeof err;
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                            err = errno;
                    }
                } catch (...) {
                    ::close(fd);
                    ::freeaddrinfo(list);
                    // poll can throw through fail, so the socket and the address list are released
                    // before the exception leaves.
                    throw;
                }
            }
        }
        if (err == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            ::freeaddrinfo(list);
            return;
        }
        ::close(fd);
        lastErr = err;
    }
    ::freeaddrinfo(list);
    // lastErr holds the error of the last address tried, so the message reflects the final
    // attempt.
    fail("cannot connect to " + host + ":" + service, lastErr);
}

void TcpClient::sendAll(const std::uint8_t* data, std::size_t size)
{
    if (fd_ < 0)
        throw std::runtime_error("send: not connected");
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // When the send buffer is full, waits up to 10 seconds for room before giving up with
            // ETIMEDOUT; EINTR simply retries the send.
            if (!waitFor(fd_, POLLOUT, 10000))
                fail("send", ETIMEDOUT);
        } else if (n < 0 && errno != EINTR) {
            fail("send", errno);
        }
    }
}

void TcpClient::readExact(std::uint8_t* data, std::size_t size, int timeoutMs)
{
    if (fd_ < 0)
        throw std::runtime_error("read: not connected");
    std::size_t got = 0;
    while (got < size) {
        // The time-out applies to each wait, not to the whole read, so bytes that keep trickling
        // in keep the read alive without limit.
        if (!waitFor(fd_, POLLIN, timeoutMs))
            fail("read", ETIMEDOUT);
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0)
            throw std::runtime_error("read: connection closed by peer");
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            fail("read", errno);
    }
}

void TcpClient::discardInput()
{
    if (fd_ < 0)
        return;
    std::uint8_t buf[512];
    for (;;) {
        // MSG_DONTWAIT ends the loop at the first empty read (EAGAIN); an end of stream or any
        // other error also ends it, without being reported.
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}
