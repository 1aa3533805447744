/*
 * Turns the kernel's rtnetlink notifications into Connected and Disconnected events and spaces out
 * the status refresh they ask for. RtnetlinkWatcher owns a non-blocking netlink socket whose
 * QSocketNotifier calls readMessages on the user-interface thread; readMessages drains the socket,
 * passes each datagram to parseNetlinkEvents and emits one networkEvent per result.
 * NetworkRefreshTimer receives those events and runs the refresh once a burst has been quiet for
 * the delay, holding the wait cursor until then.
 */
#include "linktool/NetworkWatcher.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wavecart {

std::vector<NetworkEvent> parseNetlinkEvents(const std::uint8_t* data, std::size_t size)
{
    std::vector<NetworkEvent> events;
    std::size_t offset = 0;
    // The check at the loop's end keeps offset at most size, so this unsigned difference cannot
    // wrap; a tail shorter than a header ends the walk.
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr h;
        std::memcpy(&h, data + offset, sizeof h);
        // A length shorter than the header or reaching past the buffer means a malformed buffer,
        // and the events found so far are returned.
        if (h.nlmsg_len < sizeof h || h.nlmsg_len > size - offset)
            break;
        const std::uint8_t* payload = data + offset + NLMSG_HDRLEN;
        const std::size_t payloadSize = h.nlmsg_len - NLMSG_HDRLEN;
        switch (h.nlmsg_type) {
        case RTM_NEWADDR:
        case RTM_DELADDR:
            if (payloadSize >= sizeof(ifaddrmsg)) {
                ifaddrmsg a;
                std::memcpy(&a, payload, sizeof a);
                if (a.ifa_scope != RT_SCOPE_HOST)
                    events.push_back(h.nlmsg_type == RTM_NEWADDR ? NetworkEvent::Connected : NetworkEvent::Disconnected);
            }
            break;
        case RTM_NEWLINK:
        case RTM_DELLINK:
            if (payloadSize >= sizeof(ifinfomsg)) {
                ifinfomsg l;
                std::memcpy(&l, payload, sizeof l);
                const bool loopback = l.ifi_flags & IFF_LOOPBACK;
                // A link counts as down when it is deleted or no longer running; a link coming up
                // gives no event, because the address it gets later gives Connected.
                const bool down = h.nlmsg_type == RTM_DELLINK || !(l.ifi_flags & IFF_RUNNING);
                if (!loopback && down)
                    events.push_back(NetworkEvent::Disconnected);
            }
            break;
        default:
            break;
        }
        // Messages start on 4-byte boundaries, so the length is rounded up: a message of 22 bytes
        // puts the next one at offset 24.
        offset += NLMSG_ALIGN(h.nlmsg_len);
        if (offset > size)
            break;
    }
    return events;
}

RtnetlinkWatcher::RtnetlinkWatcher(QObject* parent) : NetworkEventSource(parent) {}

RtnetlinkWatcher::~RtnetlinkWatcher() { stop(); }

bool RtnetlinkWatcher::start()
{
    if (fd_ >= 0)
        return true;
    // Non-blocking, so that readMessages can read until the socket is empty and then return.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Only these multicast groups are received: link changes and IPv4 and IPv6 address changes. No
    // request is ever sent.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readMessages(); });
    return true;
}

void RtnetlinkWatcher::stop()
{
    // The notifier is deleted before the descriptor closes, so nothing watches a closed
    // descriptor; fd_ set to -1 makes a repeated call do nothing.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void RtnetlinkWatcher::readMessages()
{
    alignas(nlmsghdr) std::uint8_t buffer[16384];
    for (;;) {
        sockaddr_nl sender{};
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_name = &sender;
        msg.msg_namelen = sizeof sender;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd_, &msg, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOBUFS) {
            // Messages were lost: something changed.
            emit networkEvent(NetworkEvent::Connected);
            continue;
        }
        // This also ends the loop on EAGAIN once the non-blocking socket is drained, and on any
        // other error.
        if (n <= 0)
            return;
        if (sender.nl_pid != 0)
            continue; // only the kernel speaks on this socket
        for (NetworkEvent e : parseNetlinkEvents(buffer, static_cast<std::size_t>(n)))
            emit networkEvent(e);
    }
}

NetworkRefreshTimer::NetworkRefreshTimer(std::function<void()> refresh, std::function<void(bool)> waitCursor,
                                         int delayMs, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), waitCursor_(std::move(waitCursor))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

void NetworkRefreshTimer::onNetworkEvent(NetworkEvent)
{
    // The cursor goes on only for the first event of a burst, so each burst pairs one call with
    // true with the single call with false in fire.
    if (!timer_.isActive() && waitCursor_)
        waitCursor_(true);
    timer_.start(); // a burst of events gives one refresh, after the last of them
}

void NetworkRefreshTimer::fire()
{
    struct CursorOff {
        const std::function<void(bool)>& f;
        ~CursorOff()
        {
            if (f)
                f(false);
        }
    } off{waitCursor_};
    if (refresh_)
        refresh_();
}

} // namespace wavecart
