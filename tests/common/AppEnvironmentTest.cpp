/*
 * Runs GetSpecialFolderPath through a table of environment, user-dirs file and user-database
 * cases, each set up in a fresh temporary home, and checks the documents folder it returns. The
 * remaining tests cover HomeFolder, GetTempDirectory and the version text. In the table, "{HOME}"
 * marks where the case's temporary folder goes. Each case sets the variables it needs, writes the
 * user-dirs file and stores its user-database answer in a global before the call. The fake lookup
 * reads that global.
 */
#include "common/AppEnvironment.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Replaces every "{HOME}" by the home folder of the case.
std::string expand(std::string text, const std::string& home)
{
    // Replaces from the start each time until no marker is left. For example, "{HOME}/Documents/"
    // with home "/tmp/x" becomes "/tmp/x/Documents/"; 6 is the length of "{HOME}".
    for (std::size_t pos; (pos = text.find("{HOME}")) != std::string::npos;)
        text.replace(pos, 6, home);
    return text;
}

// One row of the table; an absent optional means the case leaves that input out.
struct DocumentsCase {
    const char* name;
    std::optional<std::string> home;          // "{HOME}" is a fresh folder
    std::optional<std::string> documentsEnv;  // XDG_DOCUMENTS_DIR
    std::optional<std::string> configHome;    // XDG_CONFIG_HOME
    std::optional<std::string> userDirs;      // content of the user-dirs file in the configuration folder
    std::string expected;
    // Defaults to empty, so rows that omit it give the lookup no user-database home.
    std::string userDatabaseHome = {};        // what the user database gives; "" for no entry
};

// The user database of the current case.
std::string caseUserDatabaseHome;
// Passed to GetSpecialFolderPath in place of the real user database, so the result depends only on
// the case.
std::string fakeUserDatabaseHome() { return caseUserDatabaseHome; }

// Rows whose expected text is empty, all named with "Fails", are the ones with no absolute home
// from the environment or the user database and no absolute XDG_DOCUMENTS_DIR.
const DocumentsCase documentsCases[] = {
    {"DefaultsToHomeDocuments", "{HOME}", {}, {}, {}, "{HOME}/Documents/"},
    {"HomeWithTrailingSlash", "{HOME}/", {}, {}, {}, "{HOME}/Documents/"},
    {"EnvironmentAbsolute", "{HOME}", "/srv/docs", {}, {}, "/srv/docs/"},
    {"EnvironmentSlashNotDoubled", "{HOME}", "/srv/docs/", {}, {}, "/srv/docs/"},
    {"EnvironmentRelativeIgnored", "{HOME}", "docs", {}, {}, "{HOME}/Documents/"},
    {"EnvironmentEmptyIgnored", "{HOME}", "", {}, {}, "{HOME}/Documents/"},
    {"EnvironmentWinsOverUserDirs", "{HOME}", "/srv/docs", {}, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/srv/docs/"},
    {"UserDirsRelativeToHome", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "{HOME}/Dokumente/"},
    {"UserDirsAmongOtherLines", "{HOME}", {}, {},
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"/data/docs\"\n",
     "/data/docs/"},
    {"UserDirsEscapes", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "{HOME}/My \"Docs\"/"},
    {"UserDirsHomeItself", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "{HOME}/"},
    {"UserDirsRelativeIgnored", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"Docs\"\n", "{HOME}/Documents/"},
    {"UserDirsUnquotedIgnored", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=$HOME/Docs\n", "{HOME}/Documents/"},
    {"UserDirsUnterminatedIgnored", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", "{HOME}/Documents/"},
    {"UserDirsOtherVariableIgnored", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIRS=\"/x\"\n", "{HOME}/Documents/"},
    {"UserDirsLastEntryWins", "{HOME}", {}, {}, "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "/b/"},
    {"UserDirsInConfigHome", "{HOME}", {}, "{HOME}/cfg", "XDG_DOCUMENTS_DIR=\"/from/config/home\"\n",
     "/from/config/home/"},
    {"NoHomeFails", {}, {}, {}, {}, ""},
    {"RelativeHomeFails", "home", {}, {}, {}, ""},
    {"NoHomeButEnvironment", {}, "/srv/docs", {}, {}, "/srv/docs/"},
    {"UnsetHomeFromUserDatabase", {}, {}, {}, {}, "{HOME}/Documents/", "{HOME}"},
    {"EmptyHomeFromUserDatabase", "", {}, {}, {}, "{HOME}/Documents/", "{HOME}"},
    {"UserDatabaseHomeWithUserDirs", {}, {}, {}, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "{HOME}/Dokumente/",
     "{HOME}"},
    {"HomeWinsOverUserDatabase", "{HOME}", {}, {}, {}, "{HOME}/Documents/", "/elsewhere"},
    {"RelativeUserDatabaseHomeFails", {}, {}, {}, {}, "", "relative"},
    {"NoHomeAnywhereFails", "", {}, {}, {}, "", ""},
};

class DocumentsFolder : public testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsFolder, FollowsXdgRules)
{
    const DocumentsCase& c = GetParam();
    TempDir dir;
    const std::string home = dir.path().string();
    // Expands "{HOME}" in a field that is present and keeps an absent field absent.
    auto value = [&](const std::optional<std::string>& v) {
        return v ? std::optional<std::string>(expand(*v, home)) : std::nullopt;
    };
    ScopedEnv homeEnv("HOME", value(c.home));
    ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", value(c.documentsEnv));
    ScopedEnv configEnv("XDG_CONFIG_HOME", value(c.configHome));
    // The file goes under XDG_CONFIG_HOME when the case sets it, else under {HOME}/.config;
    // UserDirsInConfigHome, for instance, writes {HOME}/cfg/user-dirs.dirs.
    if (c.userDirs)
        testsupport::writeFile(expand(c.configHome.value_or("{HOME}/.config"), home) + "/user-dirs.dirs", *c.userDirs);

    // Must be set before the call below, because fakeUserDatabaseHome reads it during that call.
    caseUserDatabaseHome = expand(c.userDatabaseHome, home);
    EXPECT_EQ(GetSpecialFolderPath(fakeUserDatabaseHome), expand(c.expected, home));
}

// Uses the real user database, so the test user needs an entry. HOME unset or empty falls back to
// that entry, while a set HOME is returned as given.
TEST(HomeFolder, UserDatabaseGivesTheCurrentUsersAbsoluteHome)
{
    const std::string home = UserDatabaseHome();
    ASSERT_FALSE(home.empty()) << "the test user has no entry in the user database";
    EXPECT_EQ(home.front(), '/');
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(HomeFolder(), home);
    ScopedEnv emptyHome("HOME", "");
    EXPECT_EQ(HomeFolder(), home);
    ScopedEnv setHome("HOME", "/set/home");
    EXPECT_EQ(HomeFolder(), "/set/home");
}

// Names each instance after its row, so a failure shows, for example,
// Cases/DocumentsFolder.FollowsXdgRules/NoHomeFails.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentsFolder, testing::ValuesIn(documentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TempDirectory, FollowsTmpdir)
{
    // Only an absolute TMPDIR is used, with exactly one trailing slash; an unset, relative or
    // empty TMPDIR gives "/tmp/".
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"},
        {"relative", "/tmp/"},   {"", "/tmp/"},
    };
    for (const auto& [tmpdir, expected] : cases) {
        ScopedEnv env("TMPDIR", tmpdir);
        EXPECT_EQ(GetTempDirectory(), expected) << "TMPDIR=" << tmpdir.value_or("(unset)");
    }
}

TEST(AppVersion, IsTheProjectVersion)
{
    // Starting at 9 makes any part GetAppFileVersion leaves unset show up in the text.
    std::uint16_t major = 9, minor = 9, release = 9, build = 9;
    GetAppFileVersion(major, minor, release, build);
    const std::string text = FormatVersionText(major, minor, release, build);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << text;
    EXPECT_EQ(text, VELOMET_TEST_PROJECT_VERSION);
}

TEST(AppVersion, TextJoinsFourDecimalNumbers)
{
    EXPECT_EQ(FormatVersionText(1, 2, 3, 45), "1.2.3.45");
    EXPECT_EQ(FormatVersionText(0, 0, 0, 0), "0.0.0.0");
    // 65535 is the largest std::uint16_t, so the widest parts print in full.
    EXPECT_EQ(FormatVersionText(65535, 10, 0, 65535), "65535.10.0.65535");
}

} // namespace
