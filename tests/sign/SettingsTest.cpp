/*
 * Tests how sign connection settings are read from an INI-style file, falling back to defaults
 * when the file is missing or a value is unusable. The SettingsFile fixture points
 * VELOMET_SETTINGS at a file in a fresh temporary folder before each test and clears the variable
 * afterwards. write() replaces that file, and readSign and TdmComm::optionsFromSettings then read
 * it. Other tests check the derived subnet prefix and the default path under XDG_CONFIG_HOME.
 */
#include "common/Settings.h"
#include "sign/CommData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The file does not exist until write() is called, which the absent-file test relies on.
        path_ = dir_.path() / "velomet.conf";
        ::setenv("VELOMET_SETTINGS", path_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VELOMET_SETTINGS");
    }
    // std::ofstream truncates on open, so each loop pass in the transfer-rate test reads only its
    // own text.
    void write(const std::string& text) { std::ofstream(path_) << text; }

    testsupport::TempDir dir_;
    fs::path path_;
};

TEST_F(SettingsFile, AbsentFileGivesTheDefaults)
{
    const settings::SignSettings s = settings::readSign();
    EXPECT_EQ(s.AccessPointAddress, "192.168.4.1");
    EXPECT_EQ(s.CommandPort, 40020);
    EXPECT_EQ(s.HttpPort, 80);
    // The prefix keeps the address up to and including its last dot.
    EXPECT_EQ(s.SubnetPrefix(), "192.168.4.");
}

TEST_F(SettingsFile, SignGroupIsRead)
{
    write("[Sign]\nAccessPointAddress=127.0.0.1\nCommandPort=45000\nHttpPort=8080\n");
    const settings::SignSettings s = settings::readSign();
    EXPECT_EQ(s.AccessPointAddress, "127.0.0.1");
    EXPECT_EQ(s.CommandPort, 45000);
    EXPECT_EQ(s.HttpPort, 8080);
    EXPECT_EQ(s.SubnetPrefix(), "127.0.0.");

    const TdmComm::Options o = TdmComm::optionsFromSettings();
    EXPECT_EQ(o.Host, "127.0.0.1");
    EXPECT_EQ(o.Port, 45000);
    EXPECT_EQ(o.ReadTimeoutMs, 10000);
}

TEST_F(SettingsFile, PortsOutOfRangeFallBack)
{
    // 70000 is above the largest port, 65535, and "abc" is not a number; each falls back to its
    // default instead of being clipped.
    write("[Sign]\nCommandPort=70000\nHttpPort=abc\n");
    const settings::SignSettings s = settings::readSign();
    EXPECT_EQ(s.CommandPort, 40020);
    EXPECT_EQ(s.HttpPort, 80);
}

TEST(Settings, SubnetPrefix)
{
    EXPECT_EQ(settings::subnetPrefixOf("10.1.2.3"), "10.1.2.");
    EXPECT_EQ(settings::subnetPrefixOf("192.168.4.1"), "192.168.4.");
    // A text without a dot is kept whole, with a dot appended.
    EXPECT_EQ(settings::subnetPrefixOf("sign"), "sign.");
}

TEST(Settings, FileFollowsXdgConfigHome)
{
    ::unsetenv("VELOMET_SETTINGS");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
    // VELOMET_SETTINGS was cleared above, so the path must come from XDG_CONFIG_HOME.
    EXPECT_EQ(settings::filePath(), "/tmp/cfg-home/Tavrik Services/Velomet2024.conf");
    // Restores the earlier value, or its absence, so later tests see the same environment.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsFile, TransferRateFloorHasDefaultsAndCanBeTurnedOff)
{
    // MinTransferWindow is given in seconds and reported in milliseconds (5 becomes 5000). A rate
    // of 0 or below turns the floor off. An unparseable rate, and a window of 0 or one too large,
    // fall back to the defaults of 1024 bytes per second and 30000 ms.
    const struct {
        const char* ini;
        std::uint64_t rate;
        int windowMs;
    } cases[] = {
        {"", 1024, 30000},
        {"[Sign]\nMinTransferRate=4096\nMinTransferWindow=5\n", 4096, 5000},
        {"[Sign]\nMinTransferRate=0\n", 0, 30000},
        {"[Sign]\nMinTransferRate=-5\nMinTransferWindow=0\n", 0, 30000},
        {"[Sign]\nMinTransferRate=fast\nMinTransferWindow=999999999\n", 1024, 30000},
    };
    for (const auto& c : cases) {
        write(c.ini);
        const TdmComm::Options o = TdmComm::optionsFromSettings();
        EXPECT_EQ(o.HttpMinRateBytesPerSecond, c.rate) << c.ini;
        EXPECT_EQ(o.HttpMinRateWindowMs, c.windowMs) << c.ini;
    }
}

} // namespace
