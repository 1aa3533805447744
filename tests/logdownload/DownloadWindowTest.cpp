// The window's "Download Data Files..." action against the fake sign, without a display.

#include "common/Zip.h"
#include "linktool/FormWidgets.h"
#include "linktool/LogDownload.h"
#include "sign/LogArchive.h"
#include "tests/logfiles/LogBytes.h"
#include "tests/common/ZipTestSupport.h"
#include "tests/wavecart_ui/WavecartTestSupport.h"

#include <QAction>
#include <QProgressBar>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using logfiles::LogKind;

namespace {

// No real pause; at each pause it notes what the window shows.
class WatchingClock : public logdownload::Clock {
public:
    // Fixed time, so the archive name is known in advance: 2024-09-05 13:45:01 becomes the suffix
    // _2024-09-05_134501 checked below.
    DateTime localNow() override { return DateTime{2024, 9, 5, 13, 45, 1, 0}; }
    // Called by the download at each pause; instead of sleeping it records the delay and, once a
    // window is attached, snapshots the panel, caption and bar, so the tests see the window
    // mid-run without an event loop.
    void sleepMs(int ms) override
    {
        pauses.push_back(ms);
        if (window) {
            panelShown.push_back(!window->PanelProgress->isHidden());
            caption = window->PanelProgress->caption();
            maximum = window->ProgressBar->maximum();
            lastValue = window->ProgressBar->value();
            // Latched: busy starts true and stays false once any pause saw the operation not
            // running or either action enabled.
            busy = busy && window->OperationRunning() && !window->acnGetDataFiles->isEnabled() &&
                   !window->acnExit->isEnabled();
        }
    }
    wavecart::TfrmMain* window = nullptr;
    std::vector<int> pauses;
    std::vector<bool> panelShown;
    QString caption;
    int maximum = 0;
    int lastValue = 0;
    bool busy = true;
};

class DownloadWindow : public wavecart_test::WindowFixture {
protected:
    // Builds the main window with the fixture's event source, a loopback-only address list and the
    // watching clock in place of a real one.
    std::unique_ptr<wavecart::TfrmMain> openWith(std::vector<std::string> args = {})
    {
        wavecart::TfrmMain::Options o;
        o.Arguments = std::move(args);
        o.EventSource = &events;
        o.LocalAddresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
        o.DownloadClock = &clock;
        auto w = std::make_unique<wavecart::TfrmMain>(dm, comm, o);
        // The clock can only watch a window that exists, so it is attached after construction and
        // before any action is triggered.
        clock.window = w.get();
        return w;
    }
    void put(const std::string& name, const std::string& bytes)
    {
        sign.modify([&](fakesign::State& s) { s.Files[name] = fakesign::Bytes(bytes.begin(), bytes.end()); });
    }
    std::set<std::string> downloads() const { return ziptest::filesIn(dm.DownloadsDir()); }

    WatchingClock clock;
};

} // namespace

TEST_F(DownloadWindow, FullSignEmptiesIntoOneArchiveThatEveryReaderAccepts)
{
    // Pairs of member name and content in the order added; the archive must hold them in this same
    // order.
    std::vector<std::pair<std::string, std::string>> expected;
    unsigned seed = 100;
    auto add = [&](const std::string& remote, LogKind kind, int hour, std::size_t size) {
        // Each file gets its own seed, and seconds of seed % 60: the first file takes seed 100 and
        // so 40 seconds.
        const auto t = logbytes::stamp(2024, 8, 20, hour, static_cast<int>(seed % 60), 7);
        const std::string bytes = logbytes::logFile(kind, t, size, seed++);
        put(remote, bytes);
        expected.emplace_back(logfiles::logFileName("ABC123", t, kind), bytes);
    };
    // Numbered files 32 down to 0, speed before health for each, then the two current files: 68 in
    // all.
    for (int i = 32; i >= 0; --i) {
        add(logarchive::numberedFileName(LogKind::Speed, i), LogKind::Speed, i % 24, 26 + 13 * (100 + 61 * i));
        add(logarchive::numberedFileName(LogKind::Health, i), LogKind::Health, i % 24, 29 + 29 * (24 + i));
    }
    add("speed.lo$", LogKind::Speed, 23, 26 + 13 * 7);
    add("health.lo$", LogKind::Health, 23, 29 + 29 * 2);

    auto w = openWith();
    ASSERT_TRUE(w->acnGetDataFiles->isEnabled());
    w->acnGetDataFiles->trigger();

    // The streamed text is built only when the check fails, so front() is reached only when there
    // is a box.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_TRUE(sign.state().Files.empty());
    const std::string name = "ABC123_2024-09-05_134501.ziplogs";
    ASSERT_EQ(downloads(), std::set<std::string>{name});
    const std::string archive = dm.DownloadsDir() + name;

    zip::ZipReader reader(archive);
    // One member per sign file: every file, numbered or current, ended up in the single archive.
    ASSERT_EQ(reader.members().size(), expected.size());
    const fs::path out = home.path() / "out";
    fs::create_directory(out);
    reader.extractAll(out.string());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reader.members()[i].name, expected[i].first);
        EXPECT_EQ(testsupport::readFile(out / expected[i].first), expected[i].second) << expected[i].first;
    }
    // External readers are used only where installed; without them these checks are skipped, not
    // failed.
    if (ziptest::haveTool("unzip")) {
        const auto t = ziptest::runCommand("unzip -t " + ziptest::shellQuote(archive));
        EXPECT_EQ(t.exitCode, 0) << t.output;
    }
    if (ziptest::haveTool("python3")) {
        const auto p = ziptest::pythonZipListing(archive);
        EXPECT_EQ(p.exitCode, 0) << p.output;
        EXPECT_EQ(p.output, ziptest::expectedListing(expected));
    }

    // While it ran: busy, the panel shown with its caption and the bar up to full.
    EXPECT_EQ(clock.pauses, std::vector<int>(33, 250));
    EXPECT_EQ(clock.panelShown, std::vector<bool>(33, true));
    EXPECT_TRUE(clock.busy);
    EXPECT_EQ(clock.caption, "Downloading...");
    // Range and final value as seen at the last pause; they are equal, so the bar was full by
    // then.
    EXPECT_EQ(clock.maximum, 64);
    EXPECT_EQ(clock.lastValue, 64);
    // Afterwards: the panel hidden, the actions back.
    EXPECT_TRUE(w->PanelProgress->isHidden());
    EXPECT_FALSE(w->OperationRunning());
    EXPECT_TRUE(w->acnGetDataFiles->isEnabled());
}

TEST_F(DownloadWindow, FailuresAreToldInTheWindowLanguage)
{
    const auto t = logbytes::stamp(2024, 9, 1, 8, 0, 0);
    put("speed05.log", logbytes::logFile(LogKind::Speed, t, 4000));
    put("health05.log", logbytes::logFile(LogKind::Health, t, 400));
    // The texts checked below are the ones the window shows when opened with /L:2.
    auto w = openWith({"/L:2"});

    // Only the index request answers 500, so the file list is never read and no archive is made.
    sign.setHttpFault({.kind = fakesign::HttpFault::Status, .status = 500, .onlyPath = std::string("/")});
    w->acnGetDataFiles->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Message);
    EXPECT_TRUE(boxes[0].text.startsWith("Une erreur est survenue lors de la lecture des fihiers disponible\n"))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(downloads().empty());

    // Replaces the earlier fault: the index is readable again and only the body of speed05.log is
    // cut.
    sign.setHttpFault({.kind = fakesign::HttpFault::CutBody, .onlyPath = std::string("/speed05.log")});
    w->acnGetDataFiles->trigger();
    ASSERT_EQ(boxes.size(), 2u);
    // The count covers both files of number 05, the cut one and its health partner, while the
    // archive is still written.
    EXPECT_EQ(boxes[1].text, "Le téléchargement est incomplet : 2 fichier(s) reste(nt) sur l'afficheur pour le "
                             "prochain téléchargement.");
    EXPECT_EQ(downloads(), std::set<std::string>{"ABC123_2024-09-05_134501.ziplogs"});
    EXPECT_TRUE(w->PanelProgress->isHidden());
    EXPECT_FALSE(w->OperationRunning());
}
