/*
 * Sends reverse-geocoding requests and hands each caller its addresses at most once.
 * GetReverseGeocoding builds a shared Request, then either answers it from FAnswers on a later
 * event-loop turn or sends a GET and records it in FOpen by its reply. Three paths can then try to
 * finish the request: the reply's finished signal through Finished, the per-request timer, and the
 * size-cap abort, which itself ends in finished. Complete lets only the first of these through,
 * removes the reply from FOpen and runs the callback. The destructor marks open requests
 * completed, so no callback runs after it.
 */
#include "workstation/ui/map/ReverseGeocoder.h"

#include "widgets/Guard.h"
#include "workstation/ui/map/MapWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

#include <stdexcept>

namespace velomet {

namespace {

// Reply size cap of 1 << 20 = 1048576 bytes: download progress past it aborts the request, and
// Finished reads no more than this.
constexpr qint64 kMaxReplyBytes = 1 << 20;

} // namespace

// Held by shared_ptr because the cache, finished and timer lambdas keep their own copies; the
// request outlives its FOpen entry.
struct ReverseGeocoder::Request {
    std::pair<double, double> position;
    Done done;
    QNetworkReply* reply = nullptr;
    bool completed = false;
};

ReverseGeocoder::ReverseGeocoder(QString url, QString key, int timeLimitMs, QObject* parent)
    : QObject(parent), FUrl(std::move(url)), FKey(std::move(key)), FTimeLimitMs(std::max(1, timeLimitMs)),
      FNetwork(new QNetworkAccessManager(this))
{
    FNetwork->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ReverseGeocoder::~ReverseGeocoder()
{
    // Disconnecting before abort keeps abort's finished signal from reaching Finished while the
    // object is being destroyed.
    for (auto& [reply, request] : FOpen) {
        request->completed = true;
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
    FOpen.clear();
}

QString ReverseGeocoder::CoordinateText(double degrees)
{
    // QString::number ignores the locale.
    return QString::number(degrees, 'f', 8);
}

void ReverseGeocoder::GetReverseGeocoding(double lat, double lon, Done done)
{
    // The key is checked before anything is queued, so a throw leaves no pending callback.
    if (FKey.isEmpty())
        throw std::runtime_error("Please set API key!");

    auto request = std::make_shared<Request>();
    request->position = {lat, lon};
    request->done = std::move(done);

    // The cache key is the exact double pair, so 52.1 and 52.10000001 are separate entries. The
    // cached answer still goes through singleShot(0), so done never runs inside this call.
    if (const auto known = FAnswers.find(request->position); known != FAnswers.end()) {
        const QStringList answer = known->second;
        QTimer::singleShot(0, this, [this, request, answer] { Complete(request, answer); });
        return;
    }

    QUrl url(FUrl);
    // An invalid or non-HTTP address completes with an empty list on a later turn and is not
    // cached.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        QTimer::singleShot(0, this, [this, request] { Complete(request, {}); });
        return;
    }
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += '&';
    query += QStringLiteral("latlng=") + CoordinateText(lat) + ',' + CoordinateText(lon) + QStringLiteral("&key=") +
             QString::fromLatin1(QUrl::toPercentEncoding(FKey));
    url.setQuery(query, QUrl::StrictMode);

    QNetworkRequest netRequest(url);
    netRequest.setHeader(QNetworkRequest::UserAgentHeader, MapUserAgent());
    // The HTTP cache is neither read nor written, so FAnswers is the only memory of answers.
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
#ifndef QT_NO_SSL
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        netRequest.setSslConfiguration(ssl);
    }
#endif
    QNetworkReply* reply = FNetwork->get(netRequest);
    request->reply = reply;
    FOpen.emplace(reply, request);

    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, request] { Finished(request); });
    // The timer is a child of the reply, so it is deleted with the reply. Its timeout counts in
    // FTimeOuts and completes with an empty list that is not cached.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, request] {
        if (request->completed)
            return;
        ++FTimeOuts;
        Complete(request, {});
    });
    timer->start(FTimeLimitMs);
}

void ReverseGeocoder::Finished(const std::shared_ptr<Request>& request)
{
    if (request->completed)
        return;
    QNetworkReply* reply = request->reply;
    QStringList addresses;
    // Only "OK" and "ZERO_RESULTS" are cached. Network or HTTP errors, other statuses and bad JSON
    // give an empty list without caching, so a later call asks the service again.
    bool answered = false; // the service gave a definite answer, worth remembering
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->read(kMaxReplyBytes), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject root = doc.object();
            const QString serviceStatus = root.value(QLatin1String("status")).toString();
            if (serviceStatus == QLatin1String("OK")) {
                answered = true;
                // Results are kept in the service's order; an empty formatted_address is skipped.
                for (const QJsonValue& result : root.value(QLatin1String("results")).toArray()) {
                    const QString address = result.toObject().value(QLatin1String("formatted_address")).toString();
                    if (!address.isEmpty())
                        addresses << address;
                }
            } else if (serviceStatus == QLatin1String("ZERO_RESULTS")) {
                answered = true;
            }
        }
    }
    if (answered)
        FAnswers[request->position] = addresses;
    Complete(request, addresses);
}

void ReverseGeocoder::Complete(const std::shared_ptr<Request>& request, const QStringList& addresses)
{
    if (request->completed)
        return;
    // Set before the callback runs, so a path reached while done spins an event loop finds the
    // request already finished.
    request->completed = true;
    if (QNetworkReply* reply = request->reply) {
        FOpen.erase(reply);
        // Disconnect comes before abort so abort's finished signal does not re-enter. deleteLater
        // is used because Complete may be running inside that reply's own finished signal.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        request->reply = nullptr;
    }
    // done is moved out and cleared so a second call cannot run it and its captures are released.
    // An exception it throws is shown through widgets::guarded with Messages rather than leaving
    // the event loop.
    Done done = std::move(request->done);
    request->done = nullptr;
    if (done)
        widgets::guarded(nullptr, Messages, [&] { done(addresses); });
}

} // namespace velomet
