#pragma once
// Reverse geocoding over HTTP with a JSON reply in the form of the Google geocoding service:
// "status" and "results[].formatted_address". Asynchronous, on the thread that owns the object.

#include "widgets/MessageBoxes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace velomet {

class ReverseGeocoder : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QStringList& addresses)>;

    // url: the service's address; key: its API key (never logged or shown); timeLimitMs: how long
    // one request may take before it is given up as answered with no address.
    ReverseGeocoder(QString url, QString key, int timeLimitMs, QObject* parent = nullptr);
    ~ReverseGeocoder() override; // requests still open are dropped without completion

    // Asks for the addresses of a position. `done` runs exactly once, later, on this object's
    // thread, with the service's addresses in its order; an empty list when the service found none
    // or the request failed (network, HTTP status, service status, unreadable reply, time limit).
    // A position asked before is answered from memory without asking the service again.
    // Throws std::runtime_error("Please set API key!") for an empty key; nothing is sent then.
    void GetReverseGeocoding(double lat, double lon, Done done);

    // How many requests have been given up for the time limit.
    int TimeOuts() const { return FTimeOuts; }

    // A coordinate as the request writes it: "." as decimal point whatever the locale.
    static QString CoordinateText(double degrees);

    // Button texts of the error box that shows an exception leaving a completion.
    widgets::MessageTexts Messages;

private:
    struct Request;
    void Finished(const std::shared_ptr<Request>& request);
    void Complete(const std::shared_ptr<Request>& request, const QStringList& addresses);

    QString FUrl;
    QString FKey;
    int FTimeLimitMs;
    int FTimeOuts = 0;
    QNetworkAccessManager* FNetwork;
    std::map<QNetworkReply*, std::shared_ptr<Request>> FOpen;
    // Answers of the service ("OK" and "ZERO_RESULTS") per exact position, for the object's life.
    std::map<std::pair<double, double>, QStringList> FAnswers;
};

} // namespace velomet
