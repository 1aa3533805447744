/*
 * Tests ReverseGeocoder against FakeHttpServer instances on loopback, running the Qt event loop
 * with WaitUntil and Pump while a request is out. Each test builds a geocoder from a service URL,
 * a key and a time limit, calls GetReverseGeocoding with a completion that Answers records, and
 * then checks the completions, the requests the server saw, and TimeOuts. The cases cover how
 * replies map to address lists, the time limit, locale-independent coordinate text, key handling,
 * answers remembered per exact position, redirects, non-HTTP URLs, destruction with a request
 * open, and exceptions thrown from a completion.
 */
#include "workstation/ui/map/ReverseGeocoder.h"

#include "tests/geocoder/FakeHttpServer.h"
#include "widgets/MessageBoxes.h"

#include <QLocale>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velomet;

using faketest::FakeHttpServer;
using faketest::GeocodeBody;
using faketest::Reply;
using faketest::WaitUntil;

namespace {

// The key holds '+', '&' and '=', so a key not encoded for the query would arrive split or
// changed. Its "s3cr3t" part is what the log check searches for.
const QString kKey = QStringLiteral("s3cr3t+key&x=1");

// Every completion of one request, in order.
struct Answers {
    // One entry per completion, in order, so tests can check that a request completed exactly once
    // as well as what it gave.
    std::vector<QStringList> calls;
    // The completion captures this, so the Answers object must outlive every request it was passed
    // to.
    ReverseGeocoder::Done done()
    {
        return [this](const QStringList& a) { calls.push_back(a); };
    }
};

// Collects every message Qt logs while it lives.
class LogCapture {
public:
    // Installs the capturing handler and restores the previous one on destruction, so messages are
    // only collected while a LogCapture lives.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // The list is static because a Qt message handler is a plain function with no object. It is
    // shared by every instance and never cleared.
    static inline QStringList messages;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST(ReverseGeocoder, RepliesGiveTheFirstAddressOrNone)
{
    struct Case {
        const char* what;
        Reply reply;
        QStringList addresses;
    };
    // Only an OK status with results yields addresses: every formatted_address, in order. Other
    // statuses, HTTP errors and bodies that are not a JSON object all give an empty list, even
    // when they carry an address, as with OVER_QUERY_LIMIT and HTTP 500.
    const Case cases[] = {
        {"OK with two results", {200, GeocodeBody("OK", {"1 First St, Town", "Town, Country"})},
         {"1 First St, Town", "Town, Country"}},
        {"OK without results", {200, GeocodeBody("OK", {})}, {}},
        {"ZERO_RESULTS", {200, GeocodeBody("ZERO_RESULTS", {})}, {}},
        {"REQUEST_DENIED", {200, "{\"error_message\":\"The provided API key is invalid.\",\"results\":[],"
                                 "\"status\":\"REQUEST_DENIED\"}"},
         {}},
        {"OVER_QUERY_LIMIT", {200, GeocodeBody("OVER_QUERY_LIMIT", {"ignored"})}, {}},
        {"HTTP 500", {500, GeocodeBody("OK", {"1 First St"})}, {}},
        {"HTTP 404", {404, "not here", "text/plain"}, {}},
        {"broken JSON", {200, "{\"results\":[{\"formatted_address\":\"1 First"}, {}},
        {"JSON that is no object", {200, "[\"1 First St\"]"}, {}},
        {"empty body", {200, ""}, {}},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server and geocoder per case keep requests and remembered answers from leaking
        // into the next case.
        FakeHttpServer service([&](const faketest::Request&) { return c.reply; });
        ReverseGeocoder geocoder(service.url("/maps/api/geocode/json"), kKey, 3000);
        Answers answers;
        geocoder.GetReverseGeocoding(45.5017, -73.5673, answers.done());
        // The completion must run later from the event loop, never inside GetReverseGeocoding.
        EXPECT_TRUE(answers.calls.empty()) << "completion ran inside the call";
        ASSERT_TRUE(WaitUntil([&] { return !answers.calls.empty(); }, 5000));
        // Pumping after the first completion gives a second completion for the same request a
        // chance to show up.
        faketest::Pump(50);
        ASSERT_EQ(answers.calls.size(), 1u);
        EXPECT_EQ(answers.calls[0], c.addresses);
        ASSERT_EQ(service.count(), 1u);
        EXPECT_EQ(service.requests()[0].path(), "/maps/api/geocode/json");
        EXPECT_TRUE(service.requests()[0].headers.value("user-agent").startsWith("Velomet40K/"));
    }
    // After all the cases, no logged message may contain the key's text.
    for (const QString& line : LogCapture::messages)
        EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
}

TEST(ReverseGeocoder, TimeLimitGivesNoAddressAndTheLateAnswerIsIgnored)
{
    // With silent the service never answers; otherwise it answers after 1500 ms, well past the 300
    // ms limit given below.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "service never answers" : "service answers late");
        bool prompt = false;
        FakeHttpServer service([&](const faketest::Request&) {
            Reply r{200, GeocodeBody("OK", {"1 First St"})};
            // prompt turns true for the second request, which then gets an immediate answer.
            r.delayMs = prompt ? 0 : 1500;
            r.silent = silent && !prompt;
            return r;
        });
        ReverseGeocoder geocoder(service.url("/geo"), kKey, 300);
        Answers answers;
        geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
        ASSERT_TRUE(WaitUntil([&] { return !answers.calls.empty(); }, 30000));
        // replied counts a delayed reply only once its delay has passed, so 0 here shows the
        // completion came from the limit.
        EXPECT_EQ(service.replied(), 0u); // the limit, not the answer, ended the request
        EXPECT_TRUE(answers.calls[0].isEmpty());
        EXPECT_EQ(geocoder.TimeOuts(), 1);
        if (!silent) {
            // Waits until the late reply has been written, so the checks that follow cover its
            // arrival.
            ASSERT_TRUE(WaitUntil([&] { return service.replied() == 1; }, 30000));
        }
        faketest::Pump(300); // room for the late answer to arrive
        EXPECT_EQ(answers.calls.size(), 1u);
        EXPECT_EQ(geocoder.TimeOuts(), 1);

        // A time-out is not remembered: the next request asks the service again.
        prompt = true;
        geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
        ASSERT_TRUE(WaitUntil([&] { return answers.calls.size() == 2; }, 3000));
        EXPECT_EQ(answers.calls[1], QStringList{"1 First St"});
        EXPECT_EQ(geocoder.TimeOuts(), 1); // an answer in time is no time-out
    }
}

TEST(ReverseGeocoder, CoordinatesUseAPointWhateverTheLocaleAndTheKeyIsSentWhole)
{
    // Saves the C locale, then switches both C and Qt to French, where 1.5 prints as "1,5". The
    // assert confirms that Qt's default took effect.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "fr_FR.UTF-8"); // may be missing; Qt's default locale is French below anyway
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ASSERT_EQ(QLocale().toString(1.5), "1,5");

    FakeHttpServer service([](const faketest::Request&) { return Reply{200, GeocodeBody("ZERO_RESULTS", {})}; });
    ReverseGeocoder geocoder(service.url("/geo?language=fr"), QStringLiteral("k+y&z=1 \u00e9"), 3000);
    Answers answers;
    // Float arguments widen to double, so latlng must carry eight decimals of the float value
    // (45.50170135), with points and a comma between the two coordinates.
    geocoder.GetReverseGeocoding(45.5017f, -73.5673f, answers.done());
    const bool done = WaitUntil([&] { return !answers.calls.empty(); }, 5000);

    // Locales are restored before any ASSERT, so a failure cannot leave French in place for later
    // tests.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(done);
    ASSERT_EQ(service.count(), 1u);
    const faketest::Request& r = service.requests()[0];
    EXPECT_EQ(r.query("latlng"), "45.50170135,-73.56729889") << r.target.toStdString();
    // A key with '+', '&', '=', a space and a non-ASCII letter must decode back unchanged. The
    // language=fr query already in the service URL must be kept.
    EXPECT_EQ(r.query("key"), QStringLiteral("k+y&z=1 \u00e9")) << r.target.toStdString();
    EXPECT_EQ(r.query("language"), "fr");
    // Coordinate text uses eight fixed decimals and no exponent, even for small values such as
    // 0.00005.
    EXPECT_EQ(ReverseGeocoder::CoordinateText(-0.5), "-0.50000000");
    EXPECT_EQ(ReverseGeocoder::CoordinateText(0.00005), "0.00005000");
}

TEST(ReverseGeocoder, EmptyKeyIsRefusedBeforeAnythingIsSent)
{
    FakeHttpServer service([](const faketest::Request&) { return Reply{200, GeocodeBody("OK", {"x"})}; });
    // An empty key.
    ReverseGeocoder geocoder(service.url("/geo"), QString(), 3000);
    Answers answers;
    try {
        geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The refusal is thrown synchronously. The pump that follows confirms that no request was
        // sent and no completion ran.
        EXPECT_STREQ(e.what(), "Please set API key!");
    }
    faketest::Pump(200);
    EXPECT_EQ(service.count(), 0u);
    EXPECT_TRUE(answers.calls.empty());
}

TEST(ReverseGeocoder, AnswersOfTheServiceAreRememberedPerExactPosition)
{
    struct Case {
        const char* what;
        QByteArray body;
        int status;
        std::size_t requestsForTwoAsks;
        QStringList addresses;
    };
    // OK and ZERO_RESULTS answers are remembered, so asking twice sends one request.
    // REQUEST_DENIED and HTTP 500 are not remembered, so the second ask goes to the service again.
    const Case cases[] = {
        {"OK", GeocodeBody("OK", {"1 First St"}), 200, 1, {"1 First St"}},
        {"ZERO_RESULTS", GeocodeBody("ZERO_RESULTS", {}), 200, 1, {}},
        {"REQUEST_DENIED", GeocodeBody("REQUEST_DENIED", {}), 200, 2, {}},
        {"HTTP 500", GeocodeBody("OK", {"1 First St"}), 500, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttpServer service([&](const faketest::Request&) { return Reply{c.status, c.body}; });
        ReverseGeocoder geocoder(service.url("/geo"), kKey, 3000);
        Answers answers;
        geocoder.GetReverseGeocoding(45.5017f, -73.5673f, answers.done());
        ASSERT_TRUE(WaitUntil([&] { return answers.calls.size() == 1; }, 5000));
        geocoder.GetReverseGeocoding(45.5017f, -73.5673f, answers.done());
        EXPECT_EQ(answers.calls.size(), 1u) << "a remembered answer must also come later, not inside the call";
        ASSERT_TRUE(WaitUntil([&] { return answers.calls.size() == 2; }, 5000));
        EXPECT_EQ(answers.calls[1], c.addresses);
        EXPECT_EQ(service.count(), c.requestsForTwoAsks);
    }

    // A position that differs in the last bit is another position.
    FakeHttpServer service([](const faketest::Request&) { return Reply{200, GeocodeBody("OK", {"here"})}; });
    ReverseGeocoder geocoder(service.url("/geo"), kKey, 3000);
    Answers answers;
    geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
    ASSERT_TRUE(WaitUntil([&] { return answers.calls.size() == 1; }, 5000));
    // The next double above 45.5 would also print as 45.50000000, yet it must still cause a second
    // request, so answers are keyed on the exact value.
    geocoder.GetReverseGeocoding(std::nextafter(45.5, 90.0), -73.5, answers.done());
    ASSERT_TRUE(WaitUntil([&] { return answers.calls.size() == 2; }, 5000));
    EXPECT_EQ(service.count(), 2u);
}

TEST(ReverseGeocoder, RedirectToAnotherOriginIsNotFollowed)
{
    FakeHttpServer elsewhere([](const faketest::Request&) { return Reply{200, GeocodeBody("OK", {"elsewhere"})}; });
    // Answers every request with a 302 pointing at the other server, with the same path and query.
    // The geocoder must give an empty list, and that server must see nothing.
    FakeHttpServer service([&](const faketest::Request& r) {
        Reply reply{302, "", "text/plain"};
        const QByteArray query = QUrl::fromEncoded(r.target).query(QUrl::FullyEncoded).toUtf8();
        reply.headers.push_back({"Location", elsewhere.url(r.path()).toUtf8() + "?" + query});
        return reply;
    });
    ReverseGeocoder geocoder(service.url("/geo"), kKey, 3000);
    Answers answers;
    geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
    ASSERT_TRUE(WaitUntil([&] { return !answers.calls.empty(); }, 5000));
    faketest::Pump(100);
    EXPECT_TRUE(answers.calls[0].isEmpty());
    EXPECT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(service.count(), 1u);
    EXPECT_EQ(elsewhere.count(), 0u);
}

TEST(ReverseGeocoder, AServiceAddressThatIsNotHttpGivesNoAddress)
{
    // None of these URLs reaches a server, yet a completion with an empty list must still come.
    for (const char* url : {"file:///etc/hostname", "not a url at all", ""}) {
        SCOPED_TRACE(url);
        ReverseGeocoder geocoder(QString::fromUtf8(url), kKey, 3000);
        Answers answers;
        geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
        ASSERT_TRUE(WaitUntil([&] { return !answers.calls.empty(); }, 3000));
        EXPECT_TRUE(answers.calls[0].isEmpty());
    }
}

TEST(ReverseGeocoder, DestroyedWithARequestOpenItCompletesNothing)
{
    FakeHttpServer service([](const faketest::Request&) {
        Reply r{200, GeocodeBody("OK", {"x"})};
        r.delayMs = 200;
        return r;
    });
    Answers answers;
    {
        ReverseGeocoder geocoder(service.url("/geo"), kKey, 3000);
        geocoder.GetReverseGeocoding(45.5, -73.5, answers.done());
        // Waits until the request has reached the server, then destroys the geocoder while the 200
        // ms delayed reply is still pending.
        WaitUntil([&] { return service.count() == 1; }, 3000);
    }
    // Pumps past the delay so the reply falls due; no completion may run for the destroyed
    // geocoder.
    faketest::Pump(400);
    EXPECT_TRUE(answers.calls.empty());
}

TEST(ReverseGeocoder, AnErrorInACompletionIsShownAndTheNextRequestIsAnswered)
{
    std::vector<std::string> boxes;
    // Records message boxes instead of showing them, and requires each to be an error. The
    // previous handler is restored before the final checks.
    const widgets::MessageBoxHandler previous = widgets::setMessageBoxHandler(
        [&](QWidget*, widgets::MessageKind kind, const QString&, const QString& text, const QString&) {
            EXPECT_EQ(kind, widgets::MessageKind::Error);
            boxes.push_back(text.toStdString());
        });
    FakeHttpServer service([](const faketest::Request&) { return Reply{200, GeocodeBody("OK", {"1 First St"})}; });
    ReverseGeocoder geocoder(service.url("/geo"), kKey, 3000);
    bool thrown = false;
    // The completion throws; the error must appear in one message box, and a later request on the
    // same geocoder must still be answered.
    geocoder.GetReverseGeocoding(45.5, -73.5, [&](const QStringList&) {
        thrown = true;
        throw std::runtime_error("The marker cannot be stored");
    });
    EXPECT_TRUE(WaitUntil([&] { return thrown; }, 5000));
    Answers answers;
    geocoder.GetReverseGeocoding(46.5, -72.5, answers.done());
    EXPECT_TRUE(WaitUntil([&] { return !answers.calls.empty(); }, 5000));
    widgets::setMessageBoxHandler(previous);
    EXPECT_EQ(boxes, std::vector<std::string>{"The marker cannot be stored"});
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(answers.calls[0], QStringList{"1 First St"});
}
