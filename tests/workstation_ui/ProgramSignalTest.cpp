// The Velomet40K program ends cleanly on SIGTERM and SIGINT, whether the signal comes while its
// window is being made or once it is shown: exit code 0, and the language stored as at any exit.

#include "FakeGeocoder.h"
#include "WindowFixture.h"

#include "workstation/ui/QuitOnSignal.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>

#include <csignal>

using namespace velomet;

namespace {

class ProgramSignalTest : public WindowFixture {
protected:
    FakeGeocoder service{{{46.8061, -71.2208, "600 Grande Allée E, Québec, QC G1R 2K5, Canada"}}};
};

TEST_F(ProgramSignalTest, TermAndIntEndTheProgramCleanly)
{
    geocodingUrl = service.Url();
    writeSettings();
    startModules();
    addSign({"Grande Allée", 46.8061f, -71.2208f, "", 0, "A41C12"});
    // The program opens the database itself.
    radar.reset();
    dm.reset();

    struct Case {
        const char* name;
        int signalNumber;
        bool duringCreation; // sent while the window waits for the geocoding answer
    };
    for (const Case& c : {Case{"SIGTERM while the window is made", SIGTERM, true},
                          Case{"SIGINT once the window is shown", SIGINT, false}}) {
        SCOPED_TRACE(c.name);
        writeSettings(); // no stored language yet
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        const std::size_t asked = service.Requests().size();
        service.whileAnswering = [&] {
            if (c.duringCreation)
                ::kill(static_cast<pid_t>(program.processId()), c.signalNumber);
        };
        program.start(QStringLiteral(VELOMET40K_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(faketest::WaitUntil([&] { return service.Requests().size() > asked; }, 60000));
        if (!c.duringCreation) {
            faketest::Pump(1500);
            ::kill(static_cast<pid_t>(program.processId()), c.signalNumber);
        }
        expectCleanEnd(program);
        EXPECT_NE(testsupport::readFile(home / "velomet.ini").find("Language=1"), std::string::npos);
        service.whileAnswering = nullptr;
    }
}

TEST_F(ProgramSignalTest, TermWhileADeadServiceIsAskedEndsTheStartAtOnce)
{
    // A service that never answers, with a time limit far beyond the test's own patience: only the
    // signal can end the wait.
    QProcess program;
    faketest::FakeHttpServer dead([&program](const faketest::Request&) {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        return faketest::NoAnswer();
    });
    geocodingUrl = dead.url(QStringLiteral("/geocode/json")).toStdString();
    geocodingTimeoutMs = "600000";
    writeSettings();
    startModules();
    addSigns(20);
    radar.reset();
    dm.reset();

    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VELOMET40K_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    expectCleanEnd(program);
    EXPECT_EQ(dead.count(), 1u);
}

TEST(QuitOnSignalTest, BeforeTheMainWindowExistsAStopClosesTheStartUpMessageAndEndsTheWaits)
{
    QuitOnSignal quit;
    quit.Install();
    QObject::connect(&quit, &QuitOnSignal::Quit, &quit, [] { QuitOnSignal::EndProgram(nullptr); });

    // A start-up message box is open when SIGTERM comes.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velomet 40K"),
                    QStringLiteral("The database could not be opened"), QMessageBox::Ok);
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &box) {
            probe.stop();
            ::raise(SIGTERM);
        }
    });
    probe.start();
    box.exec();
    EXPECT_TRUE(quit.Requested());
    EXPECT_FALSE(box.isVisible());

    // A wait for an answer that starts afterwards ends at once, though nothing ends it.
    bool waited = false;
    QEventLoop wait;
    QTimer::singleShot(0, &wait, [&] { waited = true; });
    wait.exec();
    EXPECT_FALSE(waited);

    // The application's own loop runs again for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace
