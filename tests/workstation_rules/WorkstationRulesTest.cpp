/*
 * Tests the pure decisions behind the workstation window: how the Wavecart program path and its
 * arguments are built, when a sign's coordinates centre the map, how the list state and the
 * remembered radar ID decide a selection change, and how startup errors join into one message.
 * Each test walks a table of cases and labels failures with the case's input or name.
 */
#include "workstation/rules/WorkstationRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velomet;

namespace {

TEST(WavecartStart, ProgramInTheOwnFolderWithTheLanguageArgument)
{
    struct Case {
        std::string appDir;
        int language;
        std::string program;
    };
    // The program is the folder plus Wavecart, with a separator added only when it is missing; the
    // single argument is /L: followed by the number, so language 2 gives "/L:2".
    const Case cases[] = {
        {"/opt/velomet/bin/", 1, "/opt/velomet/bin/Wavecart"},
        {"/opt/velomet/bin/", 2, "/opt/velomet/bin/Wavecart"},
        {"/opt/velomet/bin", 2, "/opt/velomet/bin/Wavecart"},          // delimiter added
        {"/home/a b/it's; rm -rf ~/", 1, "/home/a b/it's; rm -rf ~/Wavecart"}, // taken as it stands
    };
    for (const Case& c : cases) {
        const std::optional<ProgramStart> start = WavecartStart(c.appDir, c.language);
        ASSERT_TRUE(start) << c.appDir;
        EXPECT_EQ(start->program, c.program);
        EXPECT_EQ(start->arguments, std::vector<std::string>{"/L:" + std::to_string(c.language)}) << c.appDir;
    }
}

TEST(WavecartStart, RefusedWithoutAnAbsoluteFolder)
{
    // A bare or relative name would be looked up in PATH or in the current folder.
    for (const char* appDir : {"", "bin/", "./", "Wavecart"})
        EXPECT_FALSE(WavecartStart(appDir, 1)) << appDir;
}

TEST(SignCentre, BothCoordinatesMustBePresent)
{
    struct Case {
        std::optional<float> lat, lon;
        bool centred;
    };
    // Zero on either axis, negative zero included, counts as absent, and so does 1e-13, while
    // 0.00005 counts as present.
    const Case cases[] = {
        {45.5f, -73.6f, true},
        {0.00005f, -73.6f, true}, // small but present for centring
        {0.0f, -73.6f, false},
        {45.5f, 0.0f, false},
        {-0.0f, -0.0f, false},
        {std::nullopt, -73.6f, false},
        {45.5f, std::nullopt, false},
        {1e-13f, 10.0f, false},
    };
    for (const Case& c : cases) {
        const std::optional<MapCentre> centre = SignCentre(c.lat, c.lon);
        EXPECT_EQ(centre.has_value(), c.centred) << c.lat.value_or(999) << " " << c.lon.value_or(999);
        if (centre) {
            // The centre holds doubles, so the float inputs are widened before they are compared.
            EXPECT_DOUBLE_EQ(centre->latitude, static_cast<double>(*c.lat));
            EXPECT_DOUBLE_EQ(centre->longitude, static_cast<double>(*c.lon));
        }
    }
}

TEST(DecideSelectionChange, CasesOfTheCurrentSign)
{
    struct Case {
        const char* name;
        DeviceListState list;
        int curRadarId;
        bool changed;
        int currentId;
        bool centred;
    };
    // Each list state gives whether the list is open, then its current ID, latitude and longitude.
    // A change is reported only for an open list whose ID differs from curRadarId; -1 forces a
    // first report even for ID 0. The centre then follows SignCentre's rule.
    const Case cases[] = {
        {"closed list", {false, 7, 45.5f, -73.6f}, -1, false, 0, false},
        {"first row at creation", {true, 7, 45.5f, -73.6f}, -1, true, 7, true},
        {"open empty list reads ID 0", {true, 0, std::nullopt, std::nullopt}, -1, true, 0, false},
        {"empty list again", {true, 0, std::nullopt, std::nullopt}, 0, false, 0, false},
        {"same sign after a refresh", {true, 7, 45.5f, -73.6f}, 7, false, 0, false},
        {"caller set the ID first", {true, 9, 45.5f, -73.6f}, 9, false, 0, false},
        {"another sign", {true, 9, 46.8f, -71.2f}, 7, true, 9, true},
        {"another sign at latitude 0", {true, 9, 0.0f, -71.2f}, 7, true, 9, false},
        {"another sign without position", {true, 9, std::nullopt, std::nullopt}, 7, true, 9, false},
    };
    for (const Case& c : cases) {
        const SelectionChange s = DecideSelectionChange(c.list, c.curRadarId);
        EXPECT_EQ(s.changed, c.changed) << c.name;
        // currentId only has meaning when a change is reported, so it is checked only then.
        if (c.changed) {
            EXPECT_EQ(s.currentId, c.currentId) << c.name;
        }
        EXPECT_EQ(s.centre.has_value(), c.centred) << c.name;
    }
}

TEST(StartupMessage, OneMessageForEveryFailureOfTheStart)
{
    const std::string lead = "The database could not be opened.";
    struct Case {
        const char* name;
        std::vector<std::string> createErrors;
        std::string databaseError;
        std::string expected;
    };
    // With no errors the message is empty. Create errors alone appear without the lead. A database
    // error brings the lead, then each create error, then the database error, all separated by
    // blank lines.
    const Case cases[] = {
        {"all went well", {}, "", ""},
        {"language unreadable", {"Language: not an integer"}, "", "Language: not an integer"},
        {"database locked", {}, "lock time-out on wait transaction", lead + "\n\nlock time-out on wait transaction"},
        {"template missing",
         {"Cannot copy the template database"},
         "I/O error for file velomet2024.fdb",
         lead + "\n\nCannot copy the template database\n\nI/O error for file velomet2024.fdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupMessage(c.createErrors, c.databaseError, lead), c.expected) << c.name;
}

} // namespace
