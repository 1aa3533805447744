/*
 * Tests the window's pure rules without a window. It covers language choice from /L: arguments and
 * the locale, the locale name read from the environment, and clock text in the local time zone. It
 * also covers the status, revision and battery texts, which actions are enabled, the subnet prefix
 * test and the local address list. The Environment fixture saves every variable before set changes
 * it. TearDown puts them back in reverse order, then calls tzset so a changed TZ does not leak
 * into later tests.
 */
#include "linktool/WavecartRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace wavecart;

TEST(WavecartRules, LanguageFromTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        std::string locale;
        int expected;
    };
    // Only upper-case "/L:" counts. Its value takes effect when it parses as 1 or 2, and leading
    // zeros or a plus sign are accepted. A non-number lets the locale decide, and a "fr-" start
    // gives 2, but only when no earlier number took effect. With no /L: argument the result is 1
    // whatever the locale.
    const Case cases[] = {
        {{}, "fr-FR", 1},
        {{"/L:1"}, "", 1},
        {{"/L:2"}, "", 2},
        {{"/L:02"}, "", 2},
        {{"/L:+2"}, "", 2},
        {{"/L:3"}, "", 1},
        {{"/L:0"}, "", 1},
        {{"/L:-2"}, "", 1},
        {{"/l:2"}, "fr-FR", 1},         // lower-case l is not the option
        {{"/L:x"}, "fr-FR", 2},         // not a number: the locale decides
        {{"/L:"}, "fr-CA", 2},
        {{"/L:x"}, "en-GB", 1},
        {{"/L:x"}, "FR-fr", 1},         // the locale test is case-sensitive
        {{"/L:1"}, "fr-FR", 1},         // a number ignores the locale
        {{"/L:2", "/L:1"}, "", 1},      // the last effective one wins
        {{"/L:2", "/L:7"}, "", 2},      // an ineffective one changes nothing
        {{"/L:2", "/L:x"}, "en-US", 2},
        {{"-x", "/L:2", "file"}, "", 2},
        {{"/L: 2"}, "en-US", 1},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        // The joined arguments are printed so a failing case can be identified.
        EXPECT_EQ(chooseLanguage(c.args, c.locale), c.expected) << "args: " << line << "locale: " << c.locale;
    }
}

class Environment : public testing::Test {
protected:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // An unset variable is saved as nullopt, so TearDown can remove it again rather than set
        // it empty.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    void TearDown() override
    {
        // Restoring in reverse means a name set twice ends with the value saved first, the one
        // from before the test.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        ::tzset();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Environment, LocaleNameFromTheEnvironment)
{
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", nullptr);
    set("LANG", "fr_FR.UTF-8");
    // With LC_ALL and LC_MESSAGES unset, LANG is used: the underscore becomes a hyphen and the
    // codeset is dropped.
    EXPECT_EQ(GetUserLocaleName(), "fr-FR");
    set("LC_MESSAGES", "en_GB@euro");
    // LC_MESSAGES outranks LANG, and the "@euro" modifier is dropped as well.
    EXPECT_EQ(GetUserLocaleName(), "en-GB");
    set("LC_ALL", "C");
    // LC_ALL outranks both, and "C" yields no locale name.
    EXPECT_EQ(GetUserLocaleName(), "");
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", nullptr);
    set("LANG", nullptr);
    EXPECT_EQ(GetUserLocaleName(), "");
}

TEST_F(Environment, ClockInTheLocalTimeZone)
{
    set("TZ", "UTC-1"); // one hour east of UTC
    ::tzset();
    // tzset after each change makes the C library reread TZ; epoch 0 shifted by one hour gives
    // 01:00:00.
    EXPECT_EQ(clockText(0), "1970-01-01 01:00:00");
    set("TZ", "UTC");
    ::tzset();
    EXPECT_EQ(clockText(1725543901), "2024-09-05 13:45:01");
    // Times before the epoch work too: -1 is one second before midnight.
    EXPECT_EQ(clockText(-1), "1969-12-31 23:59:59");
}

TEST(WavecartRules, StatusTexts)
{
    EXPECT_EQ(connectedText("Connected to: KES", "ABC123"), "Connected to: KESABC123");
    EXPECT_EQ(connectedText("Connect\xC3\xA9 au: KES", "ABC123"), "Connect\xC3\xA9 au: KESABC123");
    // Four upper-case hex digits, zero-padded: 175 is 0xAF, so the text is "00AF".
    EXPECT_EQ(statusWordText(175), "00AF");
    EXPECT_EQ(statusWordText(65535), "FFFF");
    EXPECT_EQ(statusWordText(0), "0000");
    // Plain unsigned decimal over the whole 32-bit range.
    EXPECT_EQ(revisionText(4294967295u), "4294967295");
    EXPECT_EQ(revisionText(0), "0");
}

TEST(WavecartRules, BatteryTextRoundsMillivoltsExactly)
{
    struct Case {
        std::uint16_t mv;
        const char* sep;
        const char* expected;
    };
    // Millivolts become volts with two decimals, rounded half up, and the separator is passed in.
    // For example, 12345 is 12.345, which rounds to 12.35, and 9995 carries over to 10.00.
    const Case cases[] = {
        {12000, ".", "12.00V"}, {950, ".", "0.95V"}, {12000, ",", "12,00V"}, {12345, ".", "12.35V"},
        {12344, ".", "12.34V"}, {0, ".", "0.00V"},   {9995, ".", "10.00V"},  {65535, ",", "65,54V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batteryText(c.mv, c.sep), c.expected) << c.mv;
}

TEST(WavecartRules, ActionEnabling)
{
    struct Case {
        bool running, ap;
        bool sign, exit;
    };
    // The sign actions need no running operation and an available access point; exit and refresh
    // only need no running operation.
    const Case cases[] = {
        {false, false, false, true},
        {false, true, true, true},
        {true, true, false, false},
        {true, false, false, false},
    };
    for (const Case& c : cases) {
        const ActionStates s = actionStates(c.running, c.ap);
        EXPECT_EQ(s.getDataFiles, c.sign);
        EXPECT_EQ(s.editParameters, c.sign);
        EXPECT_EQ(s.restart, c.sign);
        EXPECT_EQ(s.exit, c.exit);
        EXPECT_EQ(s.refresh, c.exit);
    }
}

TEST(WavecartRules, SubnetTestLooksAtTheStartOnly)
{
    // The prefix must match from the first character, and its trailing dot keeps 192.168.40.x out.
    // An empty prefix matches nothing.
    EXPECT_TRUE(onSignSubnet("192.168.4.23", "192.168.4."));
    EXPECT_FALSE(onSignSubnet("10.192.168.4", "192.168.4."));
    EXPECT_FALSE(onSignSubnet("192.168.40.2", "192.168.4."));
    EXPECT_TRUE(onSignSubnet("127.0.0.1", "127.0.0."));
    EXPECT_FALSE(onSignSubnet("127.0.0.1", ""));
}

TEST(WavecartRules, LocalAddressesIncludeLoopback)
{
    const auto list = GetLocalAddresses();
    // Loopback is expected on any host the tests run on.
    EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
}

} // namespace
