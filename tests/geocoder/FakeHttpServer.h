#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of Qt Network clients. It runs on the test's
// thread, so the test must run the event loop (WaitUntil) while a client talks to it. Each
// request is recorded and answered by a handler; an answer can be delayed or never sent.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace faketest {

// Runs the event loop until pred() holds or ms milliseconds have passed; returns pred(). Once
// the time is up the loop runs one more time, so whatever fell due meanwhile (a timer, a reply
// already received) has run even when the process got no processor for a while.
inline bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (!pred()) {
        if (clock.elapsed() >= ms) {
            QCoreApplication::processEvents();
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for ms milliseconds, then once more (see WaitUntil).
inline void Pump(int ms)
{
    WaitUntil([] { return false; }, ms);
}

struct Request {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case

    QString path() const { return QUrl::fromEncoded(target).path(); }
    // A query item, decoded.
    QString query(const QString& name) const
    {
        return QUrlQuery(QUrl::fromEncoded(target)).queryItemValue(name, QUrl::FullyDecoded);
    }
};

struct Reply {
    Reply(int status_ = 200, QByteArray body_ = {}, QByteArray contentType_ = "application/json")
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_))
    {
    }
    int status;
    QByteArray body;
    QByteArray contentType;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool silent = false; // never answer
};

// The reply of a server that has stopped answering.
inline Reply NoAnswer()
{
    Reply r;
    r.silent = true;
    return r;
}

class FakeHttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHttpServer(Handler handler = {}) : handler_(std::move(handler))
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("fake HTTP server cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    ~FakeHttpServer()
    {
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
            socket->disconnect();
        server_.close();
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    const std::vector<Request>& requests() const { return requests_; }
    std::size_t count() const { return requests_.size(); }
    // Replies whose time has come: written, or dropped because the client had closed the connection
    // (a delayed reply counts once its delay has passed).
    std::size_t replied() const { return replied_; }
    // Most connections open at one time.
    int peakConnections() const { return peak_; }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++open_;
            peak_ = std::max(peak_, open_);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --open_;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                for (;;) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    buffer->remove(0, end + 4);
                    handle(socket, head);
                }
            });
        }
    }

    void handle(QTcpSocket* socket, const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        requests_.push_back(request);
        const Reply reply = handler_ ? handler_(request) : Reply(404, "not found", "text/plain");
        if (reply.silent)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += reply.body;
        QPointer<QTcpSocket> guard(socket);
        auto send = [this, guard, out] {
            ++replied_;
            if (!guard)
                return;
            guard->write(out);
            guard->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, &server_, send);
        else
            send();
    }

    QTcpServer server_;
    Handler handler_;
    std::vector<Request> requests_;
    std::size_t replied_ = 0;
    int open_ = 0;
    int peak_ = 0;
};

// A geocoding reply body with the service's status and formatted addresses.
inline QByteArray GeocodeBody(const QByteArray& status, const std::vector<QByteArray>& addresses)
{
    QByteArray results = "[";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i)
            results += ",";
        results += "{\"formatted_address\":\"" + addresses[i] +
                   "\",\"geometry\":{\"location\":{\"lat\":1,\"lng\":2}},\"types\":[\"street_address\"]}";
    }
    results += "]";
    return "{\"results\":" + results + ",\"status\":\"" + status + "\"}";
}

} // namespace faketest
