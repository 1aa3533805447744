// The import command in a window without a display, against a real database in a fresh data folder.

#include "tests/import/ImportFixture.h"
#include "workstation/store/MainData.h"
#include "workstation/ui/ImportCommand.h"
#include "workstation/ui/ProgressForm.h"

#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace velomet;

using namespace importtest;
using testsupport::ScopedEnv;

namespace {

const std::string kHealthName = "ABC123_2024-09-05_134501_health.log";
const std::string kSpeedName = "ABC123_2024-09-06_080000_speed.log";

// A main window that lets a running import finish before it closes.
class MainWindow : public QWidget {
public:
    // Set by the fixture after the command is made; while null the window closes at once.
    ImportCommand* command = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // A close arriving during an import is ignored when the command agrees to defer it; the
        // OneImportAtATime test expects the window to close once the import ends.
        if (command && command->DeferClose())
            event->ignore();
        else
            event->accept();
    }
};

// The main window's part of the import, recorded, with what was on screen at each call.
class WindowHost : public logimport::ImportHost {
public:
    // Each host call is only recorded, so tests can compare the sequence afterwards.
    void AddLog(const std::string& line) override { log.push_back(line); }
    bool HasMarker(int deviceId) override { return markers.count(deviceId) > 0; }
    void AddMarker(int deviceId, const std::string& name, float, float) override
    {
        markers[deviceId] = name;
        // Marker calls are the moments at which the test checks what the progress window showed.
        seeProgress();
    }
    void MoveMarker(int, float, float) override { seeProgress(); }
    void SelectDevice(int deviceId) override
    {
        selected.push_back(deviceId);
        // The optional hook lets a test act in the middle of an import, at the moment the new sign
        // is selected.
        if (duringImport)
            duringImport();
    }
    // A reload with no current sign is recorded as 0, which tests read as a re-read on the first
    // row.
    void ReloadDevices(std::optional<int> currentId) override { reloads.push_back(currentId.value_or(0)); }

    // The captions of the progress windows visible at the marker calls.
    void seeProgress()
    {
        // Visible progress forms record their caption and file label; with a screenshot path set,
        // each is also saved as an image.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmProgress*>(w); p && p->isVisible()) {
                captions.push_back(p->windowTitle().toStdString());
                labels.push_back(p->LabelFilename->text().toStdString());
                if (!screenshot.isEmpty())
                    p->grab().save(screenshot);
            }
    }

    std::vector<std::string> log;
    std::map<int, std::string> markers;
    std::vector<int> selected;
    std::vector<int> reloads;
    std::vector<std::string> captions;
    std::vector<std::string> labels;
    std::function<void()> duringImport;
    QString screenshot;
};

// Counts progress forms among the top-level widgets whether shown or hidden, so a leftover hidden
// form is also caught.
int progressWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TfrmProgress*>(w) != nullptr;
    return n;
}

struct Box {
    widgets::MessageKind kind;
    QString text;
};

class ImportCommandTest : public ::testing::Test {
protected:
    // HOME points into the temporary folder, the documents and config variables are unset and the
    // settings file is redirected, so no user folders are touched.
    ImportCommandTest()
        : home(root.path() / "home"), homeEnv("HOME", home.string()), documentsEnv("XDG_DOCUMENTS_DIR", std::nullopt),
          configEnv("XDG_CONFIG_HOME", std::nullopt), settingsEnv("VELOMET_SETTINGS", root / "settings.ini")
    {
        fs::create_directories(home);
        createFromSchema(root / "template.fdb");
        dm = std::make_unique<TdmMain>(TdmMainOptions{.AppDir = root / "app", .TemplateFile = root / "template.fdb",
                                                     .SettingsFile = root / "settings.ini"});
        radar = std::make_unique<TdmRadar>(dm->DatabaseFile(), kTestPassword);
        window.resize(800, 600);
        window.show();
        command = std::make_unique<ImportCommand>(&window, *dm, *radar, host);
        window.command = command.get();
        // The stub stands in for the file dialog: it counts calls, records their arguments and
        // returns chosen, which is empty until a test sets it, as a cancelled dialog.
        command->SetFileDialog([this](QWidget* parent, const QString& dir, const QString& filter, const QString& suffix) {
            ++dialogs;
            dialogParent = parent;
            dialogDir = dir.toStdString();
            dialogFilter = filter.toStdString();
            dialogSuffix = suffix.toStdString();
            return chosen;
        });
        // Message boxes are captured instead of shown; the destructor puts the previous handler
        // back.
        previousHandler = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind kind, const QString&, const QString& text, const QString&) {
                boxes.push_back({kind, text});
            });
    }
    ~ImportCommandTest() override
    {
        widgets::setMessageBoxHandler(previousHandler);
        // The command goes first, then radar and dm, the reverse of their creation.
        command.reset();
        radar.reset();
        dm.reset();
    }

    QString archive(const Members& members, const std::string& name = "ABC123_2024-09-06_080000.ziplogs")
    {
        // Archives are written into the downloads folder, which the dialog is expected to open on.
        const std::string path = dm->DownloadsDir() + name;
        writeArchive(path, members);
        return QString::fromStdString(path);
    }
    Members twoLogs() const
    {
        return {{kHealthName, healthLog(45.0f, -73.0f, {health(stamp(2024, 9, 5, 14))})},
                {kSpeedName, speedLog(45.5f, -73.5f, speedRecords(20, stamp(2024, 9, 6, 8)))}};
    }

    testsupport::TempDir root;
    fs::path home;
    ScopedEnv homeEnv, documentsEnv, configEnv, settingsEnv;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmRadar> radar;
    MainWindow window;
    WindowHost host;
    std::unique_ptr<ImportCommand> command;
    widgets::MessageBoxHandler previousHandler;
    std::vector<Box> boxes;

    QString chosen;
    int dialogs = 0;
    QWidget* dialogParent = nullptr;
    std::string dialogDir, dialogFilter, dialogSuffix;
};

} // namespace

// Runs the whole command once and checks the dialog arguments, progress captions, markers, reload
// and files.
TEST_F(ImportCommandTest, ImportsTheChosenArchiveWithItsProgressWindow)
{
    chosen = archive(twoLogs());
    host.screenshot = QString::fromUtf8(VELOMET_SCREENSHOT_DIR "/progress.png");
    // The first entry is taken inside the import when the sign is selected, the second after
    // Execute returns; expected true then false.
    std::vector<bool> running; // while the new sign is selected during the import, then after it
    host.duringImport = [&] { running.push_back(command->Running()); };

    command->Execute();
    running.push_back(command->Running());

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialogParent, &window);
    EXPECT_EQ(dialogDir, dm->DownloadsDir());
    EXPECT_EQ(dialogFilter, "Kes40K log files (*.ziplogs)");
    EXPECT_EQ(dialogSuffix, "ziplogs");
    EXPECT_EQ(running, (std::vector<bool>{true, false}));

    // The progress window showed during each pass (the new sign's marker, then its move) and is gone.
    EXPECT_EQ(host.captions, (std::vector<std::string>{"Health", "Vehicles"}));
    EXPECT_EQ(host.labels, (std::vector<std::string>{kHealthName, kSpeedName}));
    // Every progress form is gone once the import ends, not just hidden.
    EXPECT_EQ(progressWindows(), 0);

    const std::vector<DeviceRow> devices = radar->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(host.markers, (std::map<int, std::string>{{devices[0].ID, "KESABC123"}}));
    ASSERT_FALSE(host.reloads.empty());
    EXPECT_EQ(host.reloads.back(), 0); // the list re-read on its first row at the end
    EXPECT_EQ(host.log.size(), 2u);
    EXPECT_TRUE(boxes.empty());
    // The unpacked members were all imported and removed from the work folder.
    EXPECT_TRUE(filesIn(dm->WorkDir()).empty());
    EXPECT_TRUE(fs::exists(chosen.toStdString())); // the archive stays where it is
}

TEST_F(ImportCommandTest, FrenchFilterAndHealthCaption)
{
    // With French set, the dialog filter and the health caption are translated, while "Vehicles"
    // is expected unchanged.
    dm->siLangDispatcher.setLanguage(translation::French);
    chosen = archive(twoLogs());
    command->Execute();
    EXPECT_EQ(dialogFilter, "Fichier logs Kes40K (*.ziplogs)");
    EXPECT_EQ(host.captions, (std::vector<std::string>{"Santé", "Vehicles"}));
}

TEST_F(ImportCommandTest, OneImportAtATimeAndACloseWaitsForItsEnd)
{
    chosen = archive(twoLogs());
    bool closedDuringImport = false;
    host.duringImport = [&] {
        // The nested Execute is refused, so the dialog count stays at one.
        command->Execute(); // a second start is refused
        window.close();     // the close request waits
        QApplication::processEvents();
        closedDuringImport = !window.isVisible();
    };
    command->Execute();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(closedDuringImport);
    EXPECT_TRUE(window.isVisible());
    // The deferred close is carried out on the next event pass after the import.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible()); // closed once the import ended
    EXPECT_EQ(radar->Devices().size(), 1u);
}

TEST_F(ImportCommandTest, CancelledDialogDoesNothing)
{
    // chosen is empty, which the stub returns as a cancelled dialog.
    command->Execute();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(host.reloads.empty());
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ImportCommandTest, ProblemsAreShownInMessageBoxes)
{
    struct Case {
        const char* what;
        std::function<QString()> makeArchive;
        widgets::MessageKind kind;
        std::string textHas;
        bool reloaded;
    };
    // A non-ZIP file gives an error box with no reload. A member with a parent-folder path and a
    // refused reading each give a plain message, and the list is still reloaded.
    const Case cases[] = {
        {"not an archive",
         [&] {
             writeFile(dm->DownloadsDir() + "plain.ziplogs", "not a zip");
             return QString::fromStdString(dm->DownloadsDir() + "plain.ziplogs");
         },
         widgets::MessageKind::Error, "is not a readable ZIP archive", false},
        {"refused member", [&] { return archive({{"../" + kSpeedName, "x"}}, "refused.ziplogs"); },
         widgets::MessageKind::Message, "../" + kSpeedName, true},
        {"refused reading",
         [&] {
             std::vector<TSpeedLogRecord> records = speedRecords(5, stamp(2024, 9, 6, 8));
             records[2].RecSpeedAvg = 251;
             return archive({{kSpeedName, speedLog(1, 2, records)}}, "refused-reading.ziplogs");
         },
         widgets::MessageKind::Message, "moved to the review folder:\n" + kSpeedName, true},
    };
    // The RefusedReadings object is kept for all three cases, while the record with average 251 is
    // imported.
    const RefusedReadings refusedReadings(*radar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        host.reloads.clear();
        chosen = c.makeArchive();
        command->Execute();
        // Each case shows exactly one box, and the command is no longer running afterwards.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, c.kind);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(c.textHas))) << boxes[0].text.toStdString();
        EXPECT_EQ(!host.reloads.empty(), c.reloaded);
        EXPECT_FALSE(command->Running());
    }
}

// An archive of 10,000 refused entries and two damaged members: the box names the first few of each
// list and how many more, and fits on a screen; the log lines name every one.
TEST_F(ImportCommandTest, LongListsInTheMessageAreCutAndTheLogHoldsThemAll)
{
    // 10000 members with a parent-folder prefix are all refused; the long name and the blocked
    // name count as damaged.
    Members members;
    char name[64];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "../ABC123_2024-09-06_%06d_speed.log", i);
        members.push_back({name, "x"});
    }
    const std::string longName = std::string(3000, 'L') + "_speed.log";
    members.push_back({longName, speedLog(1, 2, speedRecords(2, stamp(2024, 9, 6, 8)))});
    members.push_back({kSpeedName, speedLog(1, 2, speedRecords(2, stamp(2024, 9, 6, 8)))});
    // A folder holds that name: the member cannot be written.
    writeFile(dm->WorkDir() + kSpeedName + "/notes.txt", "a folder");
    chosen = archive(members, "many.ziplogs");

    command->Execute();

    ASSERT_EQ(boxes.size(), 1u);
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.contains("../ABC123_2024-09-06_000000_speed.log"));
    EXPECT_TRUE(text.contains("../ABC123_2024-09-06_000004_speed.log"));
    EXPECT_FALSE(text.contains("../ABC123_2024-09-06_000005_speed.log"));
    // The box lists the first five refused names, 000000 to 000004, and counts the other 10000 - 5
    // = 9995.
    EXPECT_TRUE(text.contains("... and 9995 more")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(kSpeedName)));
    // The 3000-character name is shortened; its first 30 characters still appear.
    EXPECT_FALSE(text.contains(QString::fromStdString(longName))); // cut in its middle
    EXPECT_TRUE(text.contains(QString::fromStdString(longName.substr(0, 30))));
    // The box text is kept under 20 lines and 1500 characters whatever the list lengths.
    EXPECT_LT(text.count('\n'), 20);
    EXPECT_LT(text.size(), 1500);

    std::size_t refusedLines = 0;
    for (const std::string& line : host.log)
        refusedLines += line.rfind(logimport::lines::MemberRefused, 0) == 0;
    EXPECT_EQ(refusedLines, 10000u);
    EXPECT_EQ(host.log.front(), logimport::lines::MemberRefused + std::string("../ABC123_2024-09-06_000000_speed.log"));
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), logimport::lines::MemberDamaged + longName), host.log.end());

    // The box as the user gets it fits on a small screen.
    QMessageBox box(QMessageBox::NoIcon, "Velomet", text, QMessageBox::Ok, &window);
    // A real box built from the text is measured so the limits above hold on screen, not only in
    // characters.
    const QSize size = box.sizeHint();
    EXPECT_LT(size.height(), 600);
    EXPECT_LT(size.width(), 1000);
    box.resize(size);
    box.grab().save(QString::fromUtf8(VELOMET_SCREENSHOT_DIR "/refused-members.png"));
}

// The leftovers of killed imports are removed before the archive is unpacked, while the window goes on
// processing its events: a timer of the window runs between the removals.
TEST_F(ImportCommandTest, TheWindowAnswersWhileLeftoversAreRemoved)
{
    const fs::path work = dm->WorkDir();
    // 30 pieces in each of three places (top level, a subfolder and a nested one) give 90 files to
    // remove.
    std::vector<fs::path> pieces;
    for (int i = 0; i < 30; ++i) {
        const std::string piece = "Piece" + std::to_string(100 + i) + ".part";
        for (const std::string& at : {std::string(), "sub" + std::to_string(i) + "/", "sub" + std::to_string(i) + "/q/"})
            pieces.push_back(work / (at + piece));
    }
    for (const fs::path& piece : pieces)
        writeFile(piece, "piece of a member");
    const auto piecesLeft = [&] {
        return std::count_if(pieces.begin(), pieces.end(), [](const fs::path& p) { return fs::exists(p); });
    };

    logimport::ImportOptions options;
    // Pumping after every record keeps the window's events flowing during the import.
    options.PumpEveryRecords = 1;
    command->SetOptions(options);
    std::vector<long> seen; // pieces left each time the window's timer ran during the import
    QTimer timer(&window);
    QObject::connect(&timer, &QTimer::timeout, [&] { seen.push_back(piecesLeft()); });
    const QString chosenArchive = archive(twoLogs());
    command->SetFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
        // The timer starts only when the dialog returns, so its ticks count pieces during the
        // import, not before it.
        timer.start(0);
        return chosenArchive;
    });

    command->Execute();
    timer.stop();

    EXPECT_EQ(piecesLeft(), 0);
    EXPECT_TRUE(filesIn(work).empty()); // the pieces, the folders they left, the imported logs: all gone
    const long total = static_cast<long>(pieces.size());
    // A tick that saw some but not all pieces removed shows that events were processed between
    // removals.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](long left) { return left > 0 && left < total; }))
        << "the window's timer never ran while the pieces were being removed";
    EXPECT_EQ(radar->Devices().size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// A member that finds no room (here a file-size limit) stops the import with a box that names the
// archive and the member and says to import the archive again once there is room, in both languages.
TEST_F(ImportCommandTest, UnpackingThatFindsNoRoomNamesTheArchiveAndTheMember)
{
    struct Case {
        int language;
        std::vector<std::string> textHas;
    };
    const std::string archiveName = "ABC123_2024-09-06_080000.ziplogs";
    const Case cases[] = {
        {translation::English,
         {"The file \"" + kSpeedName + "\" of the archive \"" + archiveName + "\" could not be unpacked",
          "import it again once there is room on the disk"}},
        {translation::French,
         {"Le fichier « " + kSpeedName + " » de l'archive « " + archiveName + " » n'a pas pu être décompressé",
          "importez-la de nouveau lorsqu'il y aura de la place sur le disque"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        dm->siLangDispatcher.setLanguage(c.language);
        boxes.clear();
        host.reloads.clear();
        // The work folder is emptied between languages so the first case's kept health log does
        // not carry over.
        for (const std::string& name : filesIn(dm->WorkDir()))
            fs::remove(dm->WorkDir() + name);
        chosen = archive({{kHealthName, healthLog(45.0f, -73.0f, {health(stamp(2024, 9, 5, 14))})},
                          {kSpeedName, speedLog(45.5f, -73.5f, speedRecords(2000, stamp(2024, 9, 6, 8)))}},
                         archiveName);
        {
            // The limit applies only inside this block; 8192 bytes take the one-record health log
            // but not 2000 speed records.
            const testsupport::ScopedFileSizeLimit limit(8192); // the health log fits, the speed log does not
            command->Execute();
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
        for (const std::string& part : c.textHas)
            EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(part))) << boxes[0].text.toStdString();
        // Nothing was imported, so the list is not reloaded and no sign exists.
        EXPECT_TRUE(host.reloads.empty());
        // The health log unpacked before the failure stays in the work folder for the next import.
        EXPECT_EQ(filesIn(dm->WorkDir()), std::set<std::string>{kHealthName}); // kept for the next import
        EXPECT_TRUE(radar->Devices().empty());
    }
    QMessageBox box(QMessageBox::Critical, "Velomet", boxes[0].text, QMessageBox::Ok, &window);
    // Plain text format is set so the sizing and screenshot show the message as the text handler
    // received it.
    box.setTextFormat(Qt::PlainText);
    box.show();
    QApplication::processEvents();
    EXPECT_LT(box.width(), 1000);
    box.grab().save(QString::fromUtf8(VELOMET_SCREENSHOT_DIR "/unpack-no-room.png"));
    box.close();

    // With room, the same archive imports both logs.
    command->Execute();
    EXPECT_TRUE(filesIn(dm->WorkDir()).empty());
    EXPECT_EQ(radar->Devices().size(), 1u);
}

TEST(ProgressForm, FixedSizeBarCountsRecordsOfTheFile)
{
    QWidget owner;
    TfrmProgress form(&owner, "Vehicles");
    // The form's size is fixed at 468 by 45.
    EXPECT_EQ(form.size(), QSize(468, 45));
    EXPECT_EQ(form.windowTitle(), "Vehicles");
    form.SetFile("ABC123_2024-09-06_080000_speed.log", 0);
    EXPECT_EQ(form.ProgressBar->value(), 0);
    // A zero record count still leaves a maximum above the minimum, so the bar never switches to
    // Qt's busy mode.
    EXPECT_GT(form.ProgressBar->maximum(), form.ProgressBar->minimum()); // never an endless busy bar
    form.SetFile("ABC123_2024-09-06_080000_speed.log", 200);
    form.SetPosition(50);
    EXPECT_EQ(form.ProgressBar->maximum(), 200);
    EXPECT_EQ(form.ProgressBar->value(), 50);
    // Ten billion records exceed a progress bar's int range, yet value over maximum still reads
    // about 0.5 for five billion.
    form.SetFile("big_speed.log", 10'000'000'000LL);
    form.SetPosition(5'000'000'000LL);
    EXPECT_NEAR(static_cast<double>(form.ProgressBar->value()) / form.ProgressBar->maximum(), 0.5, 0.001);
    form.show();
    // The close request is refused, so the form stays visible.
    form.close(); // the user cannot close it
    EXPECT_TRUE(form.isVisible());
}
