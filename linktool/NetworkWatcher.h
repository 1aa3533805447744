#pragma once
// Network changes that stand for joining and leaving the sign's Wi-Fi: rtnetlink address and
// link events, read on the user-interface thread through a QSocketNotifier.

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QSocketNotifier;

namespace wavecart {

enum class NetworkEvent {
    Connected,    // an address was added
    Disconnected, // an address was removed, or a link went down
};

// The events in a buffer of rtnetlink messages, in order. Host-scope (loopback) addresses and
// messages of other kinds are skipped; a malformed buffer yields the events before the fault.
std::vector<NetworkEvent> parseNetlinkEvents(const std::uint8_t* data, std::size_t size);

// A source of network events. The window listens to `networkEvent`; tests emit it directly.
class NetworkEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void networkEvent(wavecart::NetworkEvent event);
};

// Reads the kernel's rtnetlink address and link notifications.
class RtnetlinkWatcher : public NetworkEventSource {
    Q_OBJECT
public:
    explicit RtnetlinkWatcher(QObject* parent = nullptr);
    ~RtnetlinkWatcher() override;
    // Opens the notification socket; false when it cannot (the window then works without
    // automatic refresh).
    bool start();
    void stop();

private:
    void readMessages();
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// Runs a status refresh `delayMs` after the last of a burst of network events. While the delay
// runs the wait cursor is on; it goes off after the refresh on every path. Whether the refresh
// runs at all (it is dropped while another operation runs) is the refresh's own business.
class NetworkRefreshTimer : public QObject {
    Q_OBJECT
public:
    NetworkRefreshTimer(std::function<void()> refresh, std::function<void(bool)> waitCursor, int delayMs = 1000,
                        QObject* parent = nullptr);
    void onNetworkEvent(wavecart::NetworkEvent event);
    bool pending() const { return timer_.isActive(); }

private:
    void fire();
    std::function<void()> refresh_;
    std::function<void(bool)> waitCursor_;
    QTimer timer_;
};

} // namespace wavecart
