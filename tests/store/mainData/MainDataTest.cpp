/*
 * Checks how TdmMain prepares a user's data on start and saves settings at exit, each test running
 * in a sandbox built by the MainDataTest fixture. Environment variables point home, the temporary
 * folder and the settings file into a temporary root, and the current folder is changed into it.
 * Tests place a template with putTemplate, construct TdmMain, then check the folder tree, the
 * copied database and its file mode, CreateErrors, and the language read from and written back to
 * the settings file. storedLanguage reads that value back, and snapshot compares whole trees
 * before and after a second start.
 */
#include "workstation/store/MainData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

using namespace velomet;

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The explicit length of 30 keeps the bytes after the embedded zero, so comparing a copy with this
// string checks that it was copied byte for byte.
const std::string templateBytes("FAKE FIREBIRD TEMPLATE\0\x01\x02\xff end", 30);

// Every test runs in a fresh home, current folder and settings file, with a fake template beside a fake
// program folder.
class MainDataTest : public testing::Test {
protected:
    // root is declared first, so it is destroyed last: cwd and every ScopedEnv are restored before
    // the temporary tree is removed.
    TempDir root;
    const fs::path home = root.path() / "home";
    const fs::path appDir = root.path() / "app";
    const fs::path currentDir = root.path() / "cwd";
    const fs::path settingsFile = root.path() / "settings" / "Velomet2024.conf";
    const fs::path dataDir = home / "Documents" / "Tavrik Services" / "Velomet2024";
    const fs::path databaseFile = dataDir / "velomet2024.fdb";

    ScopedEnv homeEnv{"HOME", home.string()};
    // With the two XDG variables unset, the tests expect the data folder under HOME/Documents.
    ScopedEnv documentsEnv{"XDG_DOCUMENTS_DIR", std::nullopt};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv settingsEnv{"VELOMET_SETTINGS", settingsFile.string()};
    ScopedEnv tmpEnv{"TMPDIR", (root.path() / "tmp").string()};
    // Optional so that it can be emplaced in SetUp once the folder it enters exists; declared
    // last, it is restored first.
    std::optional<ScopedCurrentDir> cwd;

    void SetUp() override
    {
        fs::create_directories(home);
        fs::create_directories(currentDir);
        cwd.emplace(currentDir);
    }

    // An empty TemplateFile and SettingsFile leave TdmMain to search for the template and to use
    // the settings file that VELOMET_SETTINGS names, as the tests below rely on.
    TdmMainOptions options() const { return {.AppDir = appDir.string(), .TemplateFile = {}, .SettingsFile = {}}; }

    void putTemplate(const fs::path& folder, const std::string& content = templateBytes) const
    {
        // The template is expected at Support/VELOMET2024.FDB under a program or current folder.
        writeFile(folder / "Support" / "VELOMET2024.FDB", content);
    }

    // The value of Options/Language as the settings file holds it, or "(absent)".
    std::string storedLanguage() const
    {
        if (!fs::exists(settingsFile))
            return "(absent)";
        const std::string text = readFile(settingsFile);
        const auto group = text.find("[Options]");
        if (group == std::string::npos)
            return "(absent)";
        const auto key = text.find("\nLanguage=", group);
        if (key == std::string::npos)
            return "(absent)";
        // The search includes the leading newline, so Language= must start a line. 10 is the
        // length of "\nLanguage=", leaving start on the value's first character; the value runs to
        // the end of that line.
        const auto start = key + 10;
        return text.substr(start, text.find('\n', start) - start);
    }
};

// Type, size and modification time of everything below a folder.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Each entry maps its path relative to folder to "dir <time>" or "file <size> <time>", so any
    // created, removed, resized or rewritten entry changes the map.
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto time = entry.last_write_time().time_since_epoch().count();
        result[fs::relative(entry.path(), folder).string()] =
            (entry.is_directory() ? "dir " : "file " + std::to_string(entry.file_size()) + " ") + std::to_string(time);
    }
    return result;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The five sub-folders that TdmMain creates under the data folder.
const std::set<std::string> subFolders{"Downloads", "ToReview", "Processed", "Work", "Parameters"};

TEST_F(MainDataTest, FirstStartCreatesTheTreeCopiesTheTemplateAndStoresEnglishAtExit)
{
    putTemplate(appDir);
    {
        TdmMain dm(options());
        // The streamed front() is evaluated only when the check fails, that is when at least one
        // error exists.
        EXPECT_TRUE(dm.CreateErrors().empty()) << dm.CreateErrors().front();

        // Every folder getter ends with a slash, while DatabaseFile has none.
        const std::string data = dataDir.string() + "/";
        EXPECT_EQ(dm.DataDir(), data);
        EXPECT_EQ(dm.DownloadsDir(), data + "Downloads/");
        EXPECT_EQ(dm.ToReviewDir(), data + "ToReview/");
        EXPECT_EQ(dm.ProcessedDir(), data + "Processed/");
        EXPECT_EQ(dm.WorkDir(), data + "Work/");
        EXPECT_EQ(dm.ParametersDir(), data + "Parameters/");
        EXPECT_EQ(dm.DatabaseFile(), databaseFile.string());
        EXPECT_EQ(dm.AppDir(), appDir.string() + "/");
        EXPECT_EQ(dm.AppTempDir(), (root.path() / "tmp").string() + "/");
        EXPECT_EQ(dm.AppVersionText(), VELOMET_TEST_PROJECT_VERSION);

        std::set<std::string> expected = subFolders;
        expected.insert("velomet2024.fdb");
        EXPECT_EQ(namesIn(dataDir), expected);
        for (const auto& sub : subFolders)
            EXPECT_TRUE(fs::is_directory(dataDir / sub)) << sub;
        EXPECT_EQ(readFile(databaseFile), templateBytes);
        EXPECT_EQ(modeOf(databaseFile), 0600u); // the user's data: nobody else may read it

        EXPECT_EQ(dm.siLangDispatcher.language(), translation::English);
        EXPECT_FALSE(fs::exists(settingsFile)); // written only at exit
    }
    // After destruction the settings file exists, holding 1 for English, with owner-only mode.
    EXPECT_EQ(storedLanguage(), "1");
    EXPECT_EQ(modeOf(settingsFile), 0600u);
}

TEST_F(MainDataTest, SecondStartTouchesNothing)
{
    putTemplate(appDir);
    { TdmMain first(options()); }
    // The template is changed after the first start, so a second start that copied it again would
    // show in the database bytes.
    putTemplate(appDir, "another template");
    const auto before = snapshot(home / "Documents");
    // The second start, including its save at exit, must leave each entry's size and time, and the
    // settings text, as they were.
    const auto settingsBefore = readFile(settingsFile);
    {
        TdmMain second(options());
        EXPECT_EQ(second.CreateErrors(), std::vector<std::string>{});
        EXPECT_EQ(snapshot(home / "Documents"), before);
    }
    EXPECT_EQ(snapshot(home / "Documents"), before);
    EXPECT_EQ(readFile(databaseFile), templateBytes);
    EXPECT_EQ(readFile(settingsFile), settingsBefore);
}

TEST_F(MainDataTest, ExistingDatabaseIsNeitherReplacedNorModified)
{
    putTemplate(appDir);
    const std::string content("not a database at all\0\xfe", 23);
    writeFile(databaseFile, content);
    // The existing file is made owner-read-only. The unchanged content, mode and time show it was
    // left alone, while the sub-folders were still created.
    fs::permissions(databaseFile, fs::perms::owner_read);
    const auto time = fs::last_write_time(databaseFile);
    {
        TdmMain dm(options());
        EXPECT_TRUE(dm.CreateErrors().empty());
    }
    EXPECT_EQ(readFile(databaseFile), content);
    EXPECT_EQ(modeOf(databaseFile), 0400u);
    EXPECT_EQ(fs::last_write_time(databaseFile), time);
    std::set<std::string> expected = subFolders;
    expected.insert("velomet2024.fdb");
    EXPECT_EQ(namesIn(dataDir), expected);
}

struct StoredLanguageCase {
    const char* name;
    std::optional<std::string> settings; // content of the settings file; nullopt: no file
    int active;                          // language active after start
    bool error;                          // a message is reported
    const char* written;                 // value stored at exit
};

// 1 and 2 select English and French. Any other whole number, even one beyond int range, silently
// falls back to English. Text, a fraction or an empty value also falls back but adds one error
// naming the settings file. Blanks around the value are accepted, and a Language key in another
// group is ignored.
const StoredLanguageCase storedLanguageCases[] = {
    {"NoFile", std::nullopt, 1, false, "1"},
    {"NoKey", "[Options]\nOther=5\n", 1, false, "1"},
    {"English", "[Options]\nLanguage=1\n", 1, false, "1"},
    {"French", "[Options]\nLanguage=2\n", 2, false, "2"},
    {"FrenchWithBlanks", "[Options]\nLanguage = 2 \n", 2, false, "2"},
    {"Zero", "[Options]\nLanguage=0\n", 1, false, "1"},
    {"Three", "[Options]\nLanguage=3\n", 1, false, "1"},
    {"Hundred", "[Options]\nLanguage=100\n", 1, false, "1"},
    {"Negative", "[Options]\nLanguage=-2\n", 1, false, "1"},
    {"BeyondInt", "[Options]\nLanguage=4294967298\n", 1, false, "1"},
    {"Text", "[Options]\nLanguage=abc\n", 1, true, "1"},
    {"Fraction", "[Options]\nLanguage=2.0\n", 1, true, "1"},
    {"Empty", "[Options]\nLanguage=\n", 1, true, "1"},
    {"OtherGroup", "[Sign]\nLanguage=2\n", 1, false, "1"},
};

class StoredLanguage : public MainDataTest, public testing::WithParamInterface<StoredLanguageCase> {};

TEST_P(StoredLanguage, StartsInTheStoredLanguageAndWritesTheActiveOneBack)
{
    const StoredLanguageCase& c = GetParam();
    putTemplate(appDir);
    if (c.settings)
        writeFile(settingsFile, *c.settings);
    {
        TdmMain dm(options());
        EXPECT_EQ(dm.siLangDispatcher.language(), c.active);
        // Each case yields at most one error, and start-up continues after it, as the copied
        // database shows.
        EXPECT_EQ(dm.CreateErrors().size(), c.error ? 1u : 0u);
        if (c.error && !dm.CreateErrors().empty()) {
            EXPECT_NE(dm.CreateErrors().front().find(settingsFile.string()), std::string::npos)
                << dm.CreateErrors().front();
        }
        EXPECT_EQ(readFile(databaseFile), templateBytes); // start-up went on
    }
    EXPECT_EQ(storedLanguage(), c.written);
    // Writing the language back keeps the keys the file already held.
    if (c.settings && std::string(c.name) == "NoKey") {
        EXPECT_NE(readFile(settingsFile).find("Other=5"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredLanguage, testing::ValuesIn(storedLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDataTest, LanguageChosenWhileRunningIsStoredAtExit)
{
    putTemplate(appDir);
    writeFile(settingsFile, "[Options]\nLanguage=2\n");
    {
        TdmMain dm(options());
        dm.siLangDispatcher.setLanguage(translation::English);
        EXPECT_EQ(storedLanguage(), "2"); // not stored at the switch
    }
    // Destruction writes the active English over the stored French.
    EXPECT_EQ(storedLanguage(), "1");
}

TEST_F(MainDataTest, MissingTemplateIsReportedAndTheStoredLanguageStillRead)
{
    // Without any template, the error names the relative template path and both folders searched.
    // The sub-folders are still created without a database, and the French setting still applies
    // to message captions.
    writeFile(settingsFile, "[Options]\nLanguage=2\n");
    {
        TdmMain dm(options());
        ASSERT_EQ(dm.CreateErrors().size(), 1u);
        const std::string& message = dm.CreateErrors().front();
        EXPECT_NE(message.find("Support/VELOMET2024.FDB"), std::string::npos) << message;
        EXPECT_NE(message.find(appDir.string()), std::string::npos) << message;
        EXPECT_NE(message.find(currentDir.string()), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(databaseFile));
        EXPECT_EQ(namesIn(dataDir), subFolders);
        EXPECT_EQ(dm.siLangDispatcher.language(), translation::French);
        EXPECT_EQ(dm.MessageText(translation::msgdlg::Error), "Erreur");
    }
    EXPECT_EQ(storedLanguage(), "2");
}

TEST_F(MainDataTest, MissingTemplateAndBadLanguageAreBothReported)
{
    writeFile(settingsFile, "[Options]\nLanguage=abc\n");
    TdmMain dm(options());
    // The template error comes first and the language error second, and the latter quotes the bad
    // value.
    ASSERT_EQ(dm.CreateErrors().size(), 2u);
    EXPECT_NE(dm.CreateErrors()[0].find("VELOMET2024.FDB"), std::string::npos);
    EXPECT_NE(dm.CreateErrors()[1].find("abc"), std::string::npos);
}

TEST_F(MainDataTest, TemplateIsLookedForInTheProgramFolderFirstThenInTheCurrentFolder)
{
    struct Case {
        bool inProgramFolder;
        bool inCurrentFolder;
        const char* copied;
    };
    // Each case wipes both template folders and home, so every pass is a first start; the copied
    // content tells which folder won.
    const Case cases[] = {{true, true, "program"}, {false, true, "current"}, {true, false, "program"}};
    for (const auto& c : cases) {
        fs::remove_all(appDir);
        fs::remove_all(currentDir / "Support");
        fs::remove_all(home);
        if (c.inProgramFolder)
            putTemplate(appDir, "program");
        if (c.inCurrentFolder)
            putTemplate(currentDir, "current");
        TdmMain dm(options());
        EXPECT_TRUE(dm.CreateErrors().empty());
        EXPECT_EQ(readFile(databaseFile), c.copied);
    }
}

TEST_F(MainDataTest, CopiedDatabaseIsReadableAndWritableByItsOwnerAloneWhateverTheTemplatesMode)
{
    // Whatever the template's mode, even owner-read-only or every bit set, the copy ends as 0600.
    const std::pair<fs::perms, unsigned> cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 0600},
        {fs::perms::owner_read, 0600},
        {fs::perms::all, 0600},
    };
    for (const auto& [templateMode, expected] : cases) {
        fs::remove_all(home);
        putTemplate(appDir);
        fs::permissions(appDir / "Support" / "VELOMET2024.FDB", templateMode);
        TdmMain dm(options());
        EXPECT_TRUE(dm.CreateErrors().empty());
        EXPECT_EQ(readFile(databaseFile), templateBytes);
        EXPECT_EQ(modeOf(databaseFile), expected) << std::oct << static_cast<unsigned>(templateMode);
    }
}

TEST_F(MainDataTest, UnreadableTemplateLeavesNoDatabaseAndNoTemporaryFile)
{
    // A folder at the template path makes the copy fail with exactly one error. The data folder
    // then holds only the sub-folders, with no database and no leftover file.
    fs::create_directories(appDir / "Support" / "VELOMET2024.FDB"); // a folder, not a file
    TdmMain dm(options());
    ASSERT_EQ(dm.CreateErrors().size(), 1u);
    EXPECT_NE(dm.CreateErrors().front().find("VELOMET2024.FDB"), std::string::npos);
    EXPECT_EQ(namesIn(dataDir), subFolders);
}

TEST_F(MainDataTest, ExplicitTemplateFileIsUsed)
{
    putTemplate(appDir, "beside the program");
    writeFile(root.path() / "elsewhere.fdb", "explicit");
    const std::string explicitTemplate = (root.path() / "elsewhere.fdb").string();
    // An explicit TemplateFile takes precedence over the template beside the program.
    TdmMain dm({.AppDir = appDir.string(), .TemplateFile = explicitTemplate, .SettingsFile = {}});
    EXPECT_EQ(readFile(databaseFile), "explicit");
}

TEST_F(MainDataTest, SettingsFileIsWrittenPrivateAndKeepsOtherKeys)
{
    putTemplate(appDir);
    // The file starts with mode 0644 and a second group. After the save it is 0600, with the
    // language unchanged and the other key kept.
    writeFile(settingsFile, "[Sign]\nAccessPointAddress=127.0.0.1\n\n[Options]\nLanguage=2\n");
    fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
    { TdmMain dm(options()); }
    EXPECT_EQ(modeOf(settingsFile), 0600u);
    EXPECT_EQ(storedLanguage(), "2");
    EXPECT_NE(readFile(settingsFile).find("AccessPointAddress=127.0.0.1"), std::string::npos);
}

TEST_F(MainDataTest, SettingsFileMayBeInjectedAndItsFolderIsCreated)
{
    putTemplate(appDir);
    // Neither parent folder exists. Saving creates them, writes French as 2 there and leaves the
    // VELOMET_SETTINGS file untouched.
    const fs::path injected = root.path() / "new" / "folder" / "velomet.ini";
    {
        TdmMain dm({.AppDir = appDir.string(), .TemplateFile = {}, .SettingsFile = injected.string()});
        dm.siLangDispatcher.setLanguage(translation::French);
    }
    EXPECT_EQ(modeOf(injected), 0600u);
    EXPECT_NE(readFile(injected).find("Language=2"), std::string::npos);
    EXPECT_FALSE(fs::exists(settingsFile));
}

// fakeUserDatabaseHome holds no state of its own, so each test sets the home it should return here
// before TdmMain is built.
std::string userDatabaseHomeOfTheCase;
std::string fakeUserDatabaseHome() { return userDatabaseHomeOfTheCase; }

TEST_F(MainDataTest, WithoutHomeTheUserDatabaseGivesTheHomeFolder)
{
    putTemplate(appDir);
    userDatabaseHomeOfTheCase = home.string();
    // HOME unset and HOME empty both send TdmMain to UserDatabaseHome. That gives the same home
    // here, so the paths match the normal case and nothing lands in the current folder.
    for (const std::optional<std::string>& homeValue : {std::optional<std::string>(), std::optional<std::string>("")}) {
        fs::remove_all(home);
        ScopedEnv noHome("HOME", homeValue);
        TdmMain dm({.AppDir = appDir.string(), .TemplateFile = {}, .SettingsFile = {},
                    .UserDatabaseHome = fakeUserDatabaseHome});
        EXPECT_TRUE(dm.CreateErrors().empty());
        EXPECT_EQ(dm.DatabaseFile(), databaseFile.string());
        EXPECT_EQ(readFile(databaseFile), templateBytes);
        EXPECT_TRUE(fs::is_directory(dataDir / "Work"));
        EXPECT_TRUE(fs::is_empty(currentDir));
    }
}

TEST_F(MainDataTest, WithoutAnyHomeFolderTheErrorIsReportedAndNothingCreated)
{
    putTemplate(appDir);
    putTemplate(currentDir);
    writeFile(settingsFile, "[Options]\nLanguage=2\n");
    // The fallback returns an empty string, so no home is known at all. The result is one error,
    // empty data and database paths, and no copy even though both folders hold a template, with
    // the stored French still read.
    userDatabaseHomeOfTheCase.clear();
    ScopedEnv noHome("HOME", "");
    TdmMain dm({.AppDir = appDir.string(), .TemplateFile = {}, .SettingsFile = {},
                .UserDatabaseHome = fakeUserDatabaseHome});
    ASSERT_EQ(dm.CreateErrors().size(), 1u);
    // rfind from position 0 can match only at the start, so the message must begin with this text.
    EXPECT_EQ(dm.CreateErrors()[0].rfind("No home folder", 0), 0u) << dm.CreateErrors()[0];
    EXPECT_EQ(dm.DataDir(), "");
    EXPECT_EQ(dm.DatabaseFile(), "");
    EXPECT_EQ(namesIn(currentDir), std::set<std::string>{"Support"});
    EXPECT_EQ(namesIn(home), std::set<std::string>{});
    EXPECT_EQ(dm.siLangDispatcher.language(), translation::French); // the stored language is still read
}

TEST_F(MainDataTest, ProgramFolderDefaultsToTheExecutablesFolder)
{
    // Default-constructed, TdmMain takes the program folder from the running executable, read here
    // on Linux through /proc/self/exe.
    TdmMain dm;
    EXPECT_EQ(dm.AppDir(), fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

TEST(MessageBoxTexts, EveryCaptionHasBothTexts)
{
    using namespace translation;
    // The caption keys of message boxes: the table must hold exactly these fifteen, each with
    // non-empty English and French text.
    const std::string_view keys[] = {msgdlg::Warning, msgdlg::Error,   msgdlg::Information, msgdlg::Confirm,
                                     msgdlg::Yes,     msgdlg::No,      msgdlg::OK,          msgdlg::Cancel,
                                     msgdlg::Abort,   msgdlg::Retry,   msgdlg::Ignore,      msgdlg::All,
                                     msgdlg::NoToAll, msgdlg::YesToAll, msgdlg::Help};
    // Equal sizes, together with a successful find for each distinct key, mean the table has no
    // entries beyond these.
    EXPECT_EQ(TdmMain::siLangMain.entries().size(), std::size(keys));
    for (const auto key : keys) {
        const Entry* entry = TdmMain::siLangMain.find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_FALSE(entry->english.empty()) << key;
        EXPECT_FALSE(entry->french.empty()) << key;
    }
    EXPECT_EQ(TdmMain::siLangMain.text(msgdlg::Retry, French), "Réessayer");
}

} // namespace
