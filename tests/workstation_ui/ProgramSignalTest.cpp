// The Velomet40K program ends cleanly on SIGTERM and SIGINT, whether the signal comes while its
// window is being made or once it is shown: exit code 0, and the language stored as at any exit.

#include "FakeGeocoder.h"
#include "WindowFixture.h"

#include "tests/import/ImportFixture.h"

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

// The program's environment with the test driver loaded (see ImportDriver.cpp) and its variables.
QProcessEnvironment withDriver(const std::vector<std::pair<QString, std::string>>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELOMET_IMPORT_DRIVER));
    for (const auto& [name, value] : variables)
        environment.insert(name, QString::fromStdString(value));
    // The driver comes before the sanitizers' runtime in the list of loaded libraries.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    return environment;
}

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
        const std::string shown = home / "shown";
        std::filesystem::remove(shown);
        program.setProcessEnvironment(withDriver({{QStringLiteral("VELOMET_TEST_SHOWN"), shown}}));
        const std::size_t asked = service.Requests().size();
        service.whileAnswering = [&] {
            if (c.duringCreation)
                ::kill(static_cast<pid_t>(program.processId()), c.signalNumber);
        };
        program.start(QStringLiteral(VELOMET40K_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(faketest::WaitUntil([&] { return service.Requests().size() > asked; }, 60000));
        if (!c.duringCreation) {
            ASSERT_TRUE(faketest::WaitUntil([&] { return std::filesystem::exists(shown); }, 60000));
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

// SIGTERM while an import runs whose end has a report (a damaged member of the archive): the import
// finishes, its report goes to the log instead of a box that nobody would close, and the program
// ends at once with status 0; the good files' readings are stored.
TEST_F(ProgramSignalTest, TermDuringAnImportEndsTheProgramWhenTheImportEnds)
{
    QProcess program;
    geocodingUrl = service.Url();
    writeSettings();
    startModules();
    const std::string workDir = dm->WorkDir();
    const std::string archive = dm->DownloadsDir() + "A41C12_2024-09-08_080000.ziplogs";
    const std::string damaged = "A41C12_2024-09-07_080000_speed.log";
    importtest::writeArchive(
        archive, {{"A41C12_2024-09-05_080000_health.log",
                   importtest::healthLog(46.8061f, -71.2208f, {importtest::health(importtest::stamp(2024, 9, 5, 8))})},
                  {"A41C12_2024-09-06_080000_speed.log",
                   importtest::speedLog(46.8061f, -71.2208f, importtest::speedRecords(300, importtest::stamp(2024, 9, 6, 8)))},
                  {damaged, importtest::speedLog(46.8061f, -71.2208f,
                                                 importtest::speedRecords(300, importtest::stamp(2024, 9, 7, 8)))}});
    // The damaged member's deflated data, a little after its local header (the archive's third).
    std::string bytes = testsupport::readFile(archive);
    std::size_t local = 0;
    for (int i = 0; i < 3; ++i)
        local = bytes.find("PK\x03\x04", i == 0 ? 0 : local + 4);
    ASSERT_NE(local, std::string::npos);
    for (std::size_t i = local + 30 + damaged.size() + 20; i < local + 30 + damaged.size() + 40; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    testsupport::writeFile(archive, bytes);
    // The program opens the database itself.
    radar.reset();
    dm.reset();

    // The stop comes while the import asks for the new sign's address.
    service.whileAnswering = [&] { ::kill(static_cast<pid_t>(program.processId()), SIGTERM); };
    program.setProcessEnvironment(withDriver({{QStringLiteral("VELOMET_TEST_IMPORT"), archive}}));
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(VELOMET40K_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    expectCleanEnd(program);
    service.whileAnswering = nullptr;

    ASSERT_EQ(service.Requests().size(), 1u); // the stop came during the import
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("damaged")) && errors.contains(QString::fromStdString(damaged)))
        << errors.toStdString();
    startModules();
    ASSERT_EQ(radar->Devices().size(), 1u);
    const int id = radar->Devices()[0].ID;
    EXPECT_EQ(radar->ReportHealth(2024, 9, id).size(), 1u);
    EXPECT_EQ(radar->CreateReport({id, DateTime{2024, 9, 1}, DateTime{2024, 10, 1}, 'B', -1, REPORT_DIR_BOTH})->RawDataCount(),
              300u);
    EXPECT_TRUE(std::filesystem::is_empty(workDir));
}

TEST(QuitOnSignalTest, BeforeTheMainWindowExistsAStopClosesTheStartUpMessageAndEndsTheWaits)
{
    auto quitOwner = std::make_unique<QuitOnSignal>();
    QuitOnSignal& quit = *quitOwner;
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

    // A box asked for after the stop is not shown: the call returns at once.
    std::vector<QString> shown;
    const widgets::MessageBoxHandler previous = widgets::setMessageBoxHandler(
        [&](QWidget*, widgets::MessageKind, const QString&, const QString& text, const QString&) { shown.push_back(text); });
    widgets::ShowMessage(nullptr, {}, QStringLiteral("These files of the archive are damaged"));
    widgets::ShowError(nullptr, {}, QStringLiteral("An error after the stop"));
    widgets::setMessageBoxHandler(previous);
    EXPECT_TRUE(shown.empty());

    // A wait for an answer that starts afterwards ends at once, though nothing ends it.
    bool waited = false;
    QEventLoop wait;
    QTimer::singleShot(0, &wait, [&] { waited = true; });
    wait.exec();
    EXPECT_FALSE(waited);

    // The application's own loop runs again for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // The stop request ends with its object: the boxes of the tests that follow are shown.
    quitOwner.reset();
    EXPECT_FALSE(widgets::stopRequested());
}

} // namespace
