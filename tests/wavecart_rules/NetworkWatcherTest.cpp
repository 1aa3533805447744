/*
 * Tests the netlink side of network watching and the refresh timer. Buffers of rtnetlink messages
 * are built by hand and passed to parseNetlinkEvents. The expectations show that it turns a
 * non-loopback address addition into Connected, and an address deletion or a link that is up
 * without running into Disconnected. Loopback entries, other message kinds and everything from a
 * malformed header on are dropped. A watcher is started twice and stopped where netlink can be
 * opened. The timer must fold a burst of events into one delayed refresh. main builds a
 * QCoreApplication first, because the timer test runs its event loop.
 */
#include "linktool/NetworkWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <vector>

namespace {

using namespace wavecart;
using Bytes = std::vector<std::uint8_t>;

// Appends one message: a header whose nlmsg_len covers header plus body, then the body, with the
// buffer grown to NLMSG_ALIGN of that length so the next header starts aligned. resize zero-fills
// the padding. For example, an 8-byte ifaddrmsg gives nlmsg_len 16 + 8 = 24.
template <class Body> void append(Bytes& buf, std::uint16_t type, const Body& body)
{
    nlmsghdr h{};
    h.nlmsg_len = NLMSG_LENGTH(sizeof body);
    h.nlmsg_type = type;
    const std::size_t at = buf.size();
    buf.resize(at + NLMSG_ALIGN(h.nlmsg_len), 0);
    std::memcpy(buf.data() + at, &h, sizeof h);
    std::memcpy(buf.data() + at + NLMSG_HDRLEN, &body, sizeof body);
}

// Only the family and scope are set; every other field stays zero, so the parser can only decide
// on the message type and scope.
ifaddrmsg address(unsigned char scope)
{
    ifaddrmsg a{};
    a.ifa_family = AF_INET;
    a.ifa_scope = scope;
    return a;
}

ifinfomsg link(unsigned flags)
{
    ifinfomsg l{};
    l.ifi_flags = flags;
    return l;
}

TEST(NetworkWatcher, ParsesAddressAndLinkMessages)
{
    Bytes buf;
    append(buf, RTM_NEWADDR, address(RT_SCOPE_UNIVERSE));
    append(buf, RTM_NEWADDR, address(RT_SCOPE_HOST)); // loopback: skipped
    append(buf, RTM_NEWLINK, link(IFF_UP | IFF_RUNNING)); // link up alone: nothing
    append(buf, RTM_NEWLINK, link(IFF_UP));                              // carrier lost
    append(buf, RTM_NEWLINK, link(IFF_LOOPBACK));                        // loopback: skipped
    append(buf, RTM_DELADDR, address(RT_SCOPE_UNIVERSE));
    append(buf, RTM_NEWROUTE, address(RT_SCOPE_UNIVERSE)); // other kinds: skipped
    // The events keep buffer order: the universe-scope addition, the link with IFF_UP but not
    // IFF_RUNNING, then the deletion.
    EXPECT_EQ(parseNetlinkEvents(buf.data(), buf.size()),
              (std::vector<NetworkEvent>{NetworkEvent::Connected, NetworkEvent::Disconnected, NetworkEvent::Disconnected}));
}

TEST(NetworkWatcher, MalformedBufferKeepsTheEventsBeforeTheFault)
{
    Bytes buf;
    append(buf, RTM_NEWADDR, address(RT_SCOPE_UNIVERSE));
    // Offset where the second message's header starts, 24 bytes in.
    const std::size_t good = buf.size();
    append(buf, RTM_DELADDR, address(RT_SCOPE_UNIVERSE));
    nlmsghdr h;
    std::memcpy(&h, buf.data() + good, sizeof h);
    // The buffer holds only 48 bytes, so this length overruns it and parsing stops at the second
    // message.
    h.nlmsg_len = 4000; // claims more than the buffer holds
    std::memcpy(buf.data() + good, &h, sizeof h);
    EXPECT_EQ(parseNetlinkEvents(buf.data(), buf.size()), std::vector<NetworkEvent>{NetworkEvent::Connected});
    // Seven bytes cannot hold a 16-byte header, so nothing is parsed.
    EXPECT_TRUE(parseNetlinkEvents(buf.data(), 7).empty());
    EXPECT_TRUE(parseNetlinkEvents(nullptr, 0).empty());
}

TEST(NetworkWatcher, WatcherStartsAndStops)
{
    RtnetlinkWatcher w;
    // Some sandboxes have no netlink; the window then runs without automatic refresh.
    if (w.start()) {
        // Starting an already started watcher still reports success.
        EXPECT_TRUE(w.start());
        w.stop();
    }
}

TEST(NetworkRefreshTimer, BurstGivesOneRefreshAfterTheDelay)
{
    int refreshes = 0;
    std::vector<bool> cursor;
    // Refresh callback, cursor callback and a 50 ms delay.
    NetworkRefreshTimer t([&] { ++refreshes; }, [&](bool on) { cursor.push_back(on); }, 50);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        t.onNetworkEvent(i % 2 ? NetworkEvent::Disconnected : NetworkEvent::Connected);
    // Events only arm the timer; the refresh never runs inside onNetworkEvent.
    EXPECT_TRUE(t.pending());
    EXPECT_EQ(refreshes, 0);
    while (refreshes == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(refreshes, 1);
    EXPECT_GE(clock.elapsed(), 50);
    // Another 100 ms of events, to catch a second refresh if the burst had queued one.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(refreshes, 1);
    // The cursor goes on once when the first event arms the timer and off once after the refresh.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt timers need the application object, so it must exist before any test runs.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
