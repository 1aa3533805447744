/*
 * Runs TdmComm, the sign command link, against a FakeSign peer that records each frame it receives
 * and can inject reply faults. A table of commands, each with its exact request frame, its reply
 * form and a check of the sign's state, is crossed with a table of fault scenarios. Each pair
 * sends one command and checks the result, that a failure leaves the caller's variable as it was,
 * that the connection is closed, and that a following command still succeeds. Separate tests cover
 * payload decoding, limits on text arguments, the pause and time-out timing, and options read from
 * a settings file named by an environment variable.
 */
#include "sign/CommData.h"
#include "tests/common/TestSupport.h"
#include "tests/fakesign/FakeSign.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using fakesign::Bytes;
using fakesign::Fault;
using fakesign::FakeSign;
using fakesign::FaultSpec;
using Clock = std::chrono::steady_clock;

// A read time-out that has to fire: short, since the sign answers nothing or part of the reply.
constexpr int SilenceTimeoutMs = 150;

// Time-outs long enough for any answer that comes; a test that needs one to fire passes its own.
TdmComm::Options optionsFor(const FakeSign& sign, int readTimeoutMs = 10000, int pauseMs = 0)
{
    // The pause defaults to 0 here, unlike the 200 ms of a default Options, so tests wait between
    // commands only when they ask to.
    TdmComm::Options o = fakesign::linkOptions(sign, readTimeoutMs);
    o.PauseMs = pauseMs;
    return o;
}

FaultSpec faultOf(Fault kind)
{
    FaultSpec f;
    f.kind = kind;
    return f;
}

// Request with no payload: start byte, command code, a zero byte and the end byte.
Bytes shortFrame(std::uint8_t cmd) { return {0x02, cmd, 0x00, 0x03}; }

// Start byte, command code, a 64-byte text field padded with zeros, end byte at offset 66: 2 + 64
// + 1 = 67. Callers keep raw within 64 bytes.
Bytes textFrame(std::uint8_t cmd, const std::string& raw)
{
    Bytes f(67, 0);
    f[0] = 0x02;
    f[1] = cmd;
    std::copy(raw.begin(), raw.end(), f.begin() + 2);
    f[66] = 0x03;
    return f;
}

// Starts from the defaults and sets several fields to distinctive values; it is both the payload
// SetDisplayConfig must send and the prior contents a failed GetDisplayConfig must leave alone.
TDisplayConfig sampleConfig()
{
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    dc.RadCfg.MaxTargetDistance = 0xBEEF;
    dc.StdMsg.SpyHours = 0x00FF00F0;
    dc.AltMsg.AltHourMask = 0x12345678;
    dc.RadCfg.byDemoMode = 7;
    return dc;
}

// One command of the link: how to call it, what it must send, how long its reply is, and what
// a success must leave behind. `run` reports whether the caller's variable kept its prior value.
struct Command {
    std::string name;
    // Chooses the reply length in the exchange test, together with isAck.
    std::uint8_t code;
    // The reply is the four-byte acknowledgement; only these commands get the AckMissing scenario.
    bool isAck;
    // The one frame the sign must have received, byte for byte.
    Bytes request;
    std::function<bool(TdmComm&, bool& untouched)> run;
    // Null for reads, whose run lambda checks the value it read instead.
    std::function<void(const fakesign::State&)> checkSuccess;
};

template <class T> bool keep(const T& before, const T& after) { return before == after; }

std::vector<Command> commands()
{
    // A default State stands for what a freshly built FakeSign returns; read lambdas copy it and
    // compare what they read with it.
    const fakesign::State initial;
    std::vector<Command> list;
    auto add = [&](Command c) { list.push_back(std::move(c)); };

    add({"GetSerialNumber", CMD_GET_SERIAL_NUMBER, false, shortFrame(0x63),
         [](TdmComm& c, bool& u) {
             // A sentinel, so a failure can be checked to leave the string unchanged.
             std::string sn = "previous";
             const bool ok = c.GetSerialNumber(sn);
             u = sn == "previous";
             if (ok) {
                 EXPECT_EQ(sn, fakesign::State{}.SerialNumber);
             }
             return ok;
         },
         nullptr});
    add({"SetDisplayConfig", CMD_SET_DISPLAY_CONFIG, true,
         [] {
             Bytes f{0x02, 0x64};
             // The serialised config sits between the start byte and command code and the end
             // byte.
             const auto b = sampleConfig().bytes();
             f.insert(f.end(), b.begin(), b.end());
             f.push_back(0x03);
             return f;
         }(),
         [](TdmComm& c, bool& u) {
             // Set and action commands have no out argument, so untouched is always true and
             // success is judged by the sign's state.
             u = true;
             return c.SetDisplayConfig(sampleConfig());
         },
         [](const fakesign::State& s) { EXPECT_EQ(s.Config, sampleConfig()); }});
    add({"GetDisplayConfig", CMD_GET_DISPLAY_CONFIG, false, shortFrame(0x65),
         [initial](TdmComm& c, bool& u) {
             TDisplayConfig dc = sampleConfig();
             const bool ok = c.GetDisplayConfig(dc);
             u = dc == sampleConfig();
             if (ok) {
                 EXPECT_EQ(dc, initial.Config);
             }
             return ok;
         },
         nullptr});
    add({"GetDisplayStatus", CMD_GET_DISPLAY_STATUS, false, shortFrame(0x66),
         [initial](TdmComm& c, bool& u) {
             TDisplayStatus ds;
             ds.EspRevision = 0xDEAD;
             // The copy taken before the call is what a failed read must still equal.
             const TDisplayStatus before = ds;
             const bool ok = c.GetDisplayStatus(ds);
             u = ds == before;
             if (ok) {
                 EXPECT_EQ(ds, initial.Status);
             }
             return ok;
         },
         nullptr});
    add({"GetLastAtHealth", CMD_GET_LAST_AT_HEALTH, false, shortFrame(0x67),
         [initial](TdmComm& c, bool& u) {
             TAtHealth h;
             h.DisplayCnt = 0xDEAD;
             const TAtHealth before = h;
             const bool ok = c.GetLastAtHealth(h);
             u = h == before;
             if (ok) {
                 EXPECT_EQ(h, initial.Health);
             }
             return ok;
         },
         nullptr});
    add({"GetESPTimeT", CMD_GET_ESP_TIME_T, false, shortFrame(0x68),
         [initial](TdmComm& c, bool& u) {
             // A negative sentinel the sign's default time is compared against only on success.
             std::int64_t tt = -12345;
             const bool ok = c.GetESPTimeT(tt);
             u = tt == -12345;
             if (ok) {
                 EXPECT_EQ(tt, initial.TimeT);
             }
             return ok;
         },
         nullptr});
    add({"CmdRotateLogs", CMD_ROTATE_LOGS, true, shortFrame(0x6D),
         [](TdmComm& c, bool& u) { return u = true, c.CmdRotateLogs(); },
         [](const fakesign::State& s) { EXPECT_EQ(s.LogRotations, 1); }});
    add({"CmdSFTPInit", CMD_SFTP_INIT, true, shortFrame(0x6E),
         [](TdmComm& c, bool& u) { return u = true, c.CmdSFTPInit(); },
         [](const fakesign::State& s) { EXPECT_EQ(s.SftpInits, 1); }});
    add({"CmdSFTPDone", CMD_SFTP_DONE, true, shortFrame(0x6F),
         [](TdmComm& c, bool& u) { return u = true, c.CmdSFTPDone(); },
         [](const fakesign::State& s) { EXPECT_EQ(s.SftpDones, 1); }});
    add({"SetWiFiPassword", CMD_SET_WIFI_PASSWORD, true, textFrame(0x70, "n3w-pass"),
         [](TdmComm& c, bool& u) { return u = true, c.SetWiFiPassword("n3w-pass"); },
         [](const fakesign::State& s) { EXPECT_EQ(s.WiFiPassword, "n3w-pass"); }});
    add({"SetTZData", CMD_SET_TZ_DATA, true, textFrame(0x71, "CET-1CEST"),
         [](TdmComm& c, bool& u) { return u = true, c.SetTZData("CET-1CEST"); },
         [](const fakesign::State& s) { EXPECT_EQ(s.TZData, "CET-1CEST"); }});
    add({"GetWiFiPassword", CMD_GET_WIFI_PASSWORD, false, shortFrame(0x72),
         [initial](TdmComm& c, bool& u) {
             std::string pw = "previous";
             const bool ok = c.GetWiFiPassword(pw);
             u = pw == "previous";
             if (ok) {
                 EXPECT_EQ(pw, initial.WiFiPassword);
             }
             return ok;
         },
         nullptr});
    add({"GetTZData", CMD_GET_TZ_DATA, false, shortFrame(0x73),
         [initial](TdmComm& c, bool& u) {
             std::string tz = "previous";
             const bool ok = c.GetTZData(tz);
             u = tz == "previous";
             if (ok) {
                 EXPECT_EQ(tz, initial.TZData);
             }
             return ok;
         },
         nullptr});
    // The exchange test plants this file on the sign, so a delete can succeed; success means it is
    // gone.
    add({"DeleteRemoteFile", CMD_DELETE_REMOTE_FILE, true, textFrame(0x74, "speed.lo$"),
         [](TdmComm& c, bool& u) { return u = true, c.DeleteRemoteFile("speed.lo$"); },
         [](const fakesign::State& s) { EXPECT_EQ(s.Files.count("speed.lo$"), 0u); }});
    // The sign records each update request as kind and file name; exactly one entry is expected.
    add({"CmdUpdateAtmelProcessor", CMD_UPDATE_ATMEL_PROCESSOR, true, textFrame(0x78, "atmel.bin"),
         [](TdmComm& c, bool& u) { return u = true, c.CmdUpdateAtmelProcessor("atmel.bin"); },
         [](const fakesign::State& s) { EXPECT_EQ(s.UpdateRequests, std::vector<std::string>{"atmel:atmel.bin"}); }});
    add({"CmdUpdateESPProcessor", CMD_UPDATE_ESP_PROCESSOR, true, textFrame(0x79, "esp.bin"),
         [](TdmComm& c, bool& u) { return u = true, c.CmdUpdateESPProcessor("esp.bin"); },
         [](const fakesign::State& s) { EXPECT_EQ(s.UpdateRequests, std::vector<std::string>{"esp:esp.bin"}); }});
    add({"CmdRestartESP", CMD_RESTART_ESP, true, shortFrame(0x7D),
         [](TdmComm& c, bool& u) { return u = true, c.CmdRestartESP(); },
         [](const fakesign::State& s) { EXPECT_EQ(s.Restarts, 1); }});
    return list;
}

struct Scenario {
    std::string name;
    FaultSpec fault;
    // Expected return value of the command under this fault.
    bool succeeds;
    bool timesOut = false; // the command fails by the read time-out: the reply never completes
};

// Reply lengths differ per command, so "last byte" and "ACK byte" faults are resolved per command.
constexpr std::size_t LastByte = static_cast<std::size_t>(-1);
// Sentinels at the top of the size_t range, swapped for real offsets once the reply length is
// known: LastByte becomes the end byte, AckByte becomes offset 2 set to zero.
constexpr std::size_t AckByte = static_cast<std::size_t>(-2);

std::vector<Scenario> scenarios()
{
    auto plain = faultOf;
    auto wrong = [](std::size_t offset) {
        FaultSpec f;
        f.kind = Fault::WrongByte;
        f.offset = offset;
        return f;
    };
    FaultSpec trickle = plain(Fault::Trickle);
    // A slowly delivered reply must still be assembled; the scenario expects success.
    trickle.delayMs = 1;
    // Surplus bytes and trickled replies still succeed; Silent and ShortReply fail only when the
    // read time-out fires, so only they get the short one.
    return {
        {"Success", plain(Fault::None), true},
        {"Refused", plain(Fault::Refuse), false},
        {"Silent", plain(Fault::Silent), false, true},
        {"EarlyClose", plain(Fault::EarlyClose), false},
        {"ShortReply", plain(Fault::ShortReply), false, true},
        {"WrongStartByte", wrong(0), false},
        {"WrongCommandCode", wrong(1), false},
        {"AckMissing", wrong(AckByte), false},
        {"WrongEndByte", wrong(LastByte), false},
        {"SurplusBytes", plain(Fault::Surplus), true},
        {"Trickled", trickle, true},
    };
}

// Lets gtest print a parameter by its name in failure messages instead of as raw bytes.
void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Every command under every scenario that applies to its reply form.
std::vector<std::tuple<Command, Scenario>> exchanges()
{
    std::vector<std::tuple<Command, Scenario>> list;
    // With 17 commands and 11 scenarios, AckMissing is dropped for the 7 data replies: 10 × 11 + 7
    // × 10 = 180 pairs.
    for (const Command& c : commands())
        for (const Scenario& s : scenarios())
            if (c.isAck || s.name != "AckMissing")
                list.emplace_back(c, s);
    return list;
}

class CommandExchange : public testing::TestWithParam<std::tuple<Command, Scenario>> {};

TEST_P(CommandExchange, ResultVariableAndConnection)
{
    const auto& [command, scenario] = GetParam();
    FakeSign sign;
    // Planted so DeleteRemoteFile has a file to remove.
    sign.modify([](fakesign::State& s) { s.Files["speed.lo$"] = {1, 2, 3}; });

    FaultSpec fault = scenario.fault;
    // Acknowledgements are 4 bytes; data replies are 30 for config and health, 28 for status, 11
    // for the time (start, code, 8-byte payload, end) and 67 for text (start, code, 64-byte field,
    // end).
    const std::size_t replyLen = command.isAck ? 4 : [&] {
        switch (command.code) {
        case CMD_GET_DISPLAY_CONFIG:
        case CMD_GET_LAST_AT_HEALTH:
            return std::size_t{30};
        case CMD_GET_DISPLAY_STATUS:
            return std::size_t{28};
        case CMD_GET_ESP_TIME_T:
            return std::size_t{11};
        default:
            return std::size_t{67};
        }
    }();
    // For GetESPTimeT, for example, 11 - 1 = 10, its end byte.
    if (fault.kind == Fault::WrongByte && fault.offset == LastByte)
        fault.offset = replyLen - 1;
    // Zeroing offset 2, the byte after the command code, turns the acknowledgement into a missing
    // one.
    if (fault.kind == Fault::WrongByte && fault.offset == AckByte) {
        fault.offset = 2;
        fault.value = 0x00;
    }
    sign.setFault(fault);

    // Only a reply that never completes needs the time-out to fire; every other outcome comes
    // with the sign's answer.
    const TdmComm::Options longWait = optionsFor(sign);
    // Only timing-out scenarios use the 150 ms read time-out, so no other outcome can race a short
    // timer.
    TdmComm comm(scenario.timesOut ? optionsFor(sign, SilenceTimeoutMs) : longWait);
    bool untouched = false;
    const bool ok = command.run(comm, untouched);
    EXPECT_EQ(ok, scenario.succeeds);

    // A refused connection means nothing was accepted and no frame arrived.
    if (scenario.fault.kind == Fault::Refuse) {
        EXPECT_TRUE(sign.frames().empty());
        EXPECT_EQ(sign.acceptedConnections(), 0);
    } else {
        // After a time-out the sign may read the request only now.
        ASSERT_TRUE(sign.waitFrames(1)) << "the sign never received the request";
        ASSERT_EQ(sign.frames().size(), 1u);
        EXPECT_EQ(sign.frames()[0], command.request);
    }
    if (!ok) {
        EXPECT_TRUE(untouched) << "a failed command wrote its out argument";
    } else if (command.checkSuccess) {
        command.checkSuccess(sign.state());
    }
    EXPECT_TRUE(sign.waitClientsClosed()) << "the connection was left open";

    // The next command runs on a fresh connection, unaffected by what went before. After a
    // time-out it goes on a link with a long one, as the answer must not depend on the load.
    sign.clearFault();
    TdmComm longLink(longWait);
    // Without a time-out the same link object is reused, showing a failure leaves nothing behind
    // in it.
    TdmComm& next = scenario.timesOut ? longLink : comm;
    std::string sn;
    EXPECT_TRUE(next.GetSerialNumber(sn));
    EXPECT_EQ(sn, sign.state().SerialNumber);
}

// Test names join command and scenario, as in GetESPTimeT_Silent.
INSTANTIATE_TEST_SUITE_P(AllCommands, CommandExchange, testing::ValuesIn(exchanges()),
                         [](const testing::TestParamInfo<CommandExchange::ParamType>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

TEST(CommData, TimePayloadIsLittleEndian)
{
    FakeSign sign;
    sign.modify([](fakesign::State& s) { s.TimeT = 256; }); // payload 00 01 00 00 00 00 00 00
    TdmComm comm(optionsFor(sign));
    std::int64_t tt = 0;
    ASSERT_TRUE(comm.GetESPTimeT(tt));
    EXPECT_EQ(tt, 256);
    // A negative value checks the sign is carried through all eight payload bytes.
    sign.modify([](fakesign::State& s) { s.TimeT = -2; });
    ASSERT_TRUE(comm.GetESPTimeT(tt));
    EXPECT_EQ(tt, -2);
}

TEST(CommData, TextRepliesAreCutAtTheFieldAndConvertedFromLatin1)
{
    struct Case {
        std::string onSign; // raw bytes the sign holds
        std::string expected;
    };
    // A full 64-byte field with no zero byte is taken whole; 63 bytes stop at the zero padding;
    // the Latin-1 byte becomes its two-byte UTF-8 form.
    const Case cases[] = {
        {std::string(64, 'S'), std::string(64, 'S')}, // no zero byte in the field
        {std::string(63, 'S'), std::string(63, 'S')},
        {"", ""},
        {"Caf\xE9", "Caf\xC3\xA9"},
    };
    FakeSign sign;
    TdmComm comm(optionsFor(sign));
    for (const Case& c : cases) {
        // The sign's state changes between commands on the same link, and each read picks up the
        // new value.
        sign.modify([&](fakesign::State& s) { s.SerialNumber = c.onSign; });
        std::string sn = "x";
        ASSERT_TRUE(comm.GetSerialNumber(sn));
        EXPECT_EQ(sn, c.expected);
    }
}

TEST(CommData, TextArgumentsThatDoNotFitAreRefusedWithoutSending)
{
    FakeSign sign;
    TdmComm comm(optionsFor(sign));
    // Too long for the 64-byte field, holding a zero byte that would end the field early, or not
    // Latin-1: each is refused before connecting, as no connection is accepted.
    EXPECT_FALSE(comm.DeleteRemoteFile(std::string(65, 'f')));
    EXPECT_FALSE(comm.SetTZData(std::string("UTC\0+1", 6)));
    EXPECT_FALSE(comm.SetWiFiPassword("\xE2\x82\xAC")); // not Latin-1
    EXPECT_EQ(sign.acceptedConnections(), 0);

    // Exactly 64 bytes fit with no terminating zero; an empty string sends an all-zero field and
    // clears the sign's value.
    EXPECT_TRUE(comm.SetTZData(std::string(64, 'z')));
    ASSERT_EQ(sign.frames().size(), 1u);
    EXPECT_EQ(sign.frames()[0], textFrame(CMD_SET_TZ_DATA, std::string(64, 'z')));
    EXPECT_TRUE(comm.SetTZData(""));
    EXPECT_EQ(sign.frames()[1], textFrame(CMD_SET_TZ_DATA, ""));
    EXPECT_EQ(sign.state().TZData, "");
}

TEST(CommData, DeletingAFileTheSignDoesNotHaveFails)
{
    FakeSign sign;
    TdmComm comm(optionsFor(sign));
    // A fresh sign holds no such file, so the delete returns false.
    EXPECT_FALSE(comm.DeleteRemoteFile("health.07"));
}

TEST(CommData, SilentSignTimesOutAfterTheReadTimeOutAndPause)
{
    FakeSign sign;
    sign.setFault(faultOf(Fault::Silent));
    // A 150 ms read time-out plus a 100 ms pause: the failure takes at least 250 ms, so the pause
    // follows failed commands too.
    TdmComm comm(optionsFor(sign, SilenceTimeoutMs, 100));
    TDisplayConfig dc;
    const auto start = Clock::now();
    EXPECT_FALSE(comm.GetDisplayConfig(dc));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(SilenceTimeoutMs + 100));
}

TEST(CommData, PauseFollowsEveryCommandAndDisconnectAlwaysSucceeds)
{
    FakeSign sign;
    // With a 120 ms pause, a Disconnect with nothing open, a success and a refused connection each
    // take at least that long.
    TdmComm comm(optionsFor(sign, 10000, 120));
    auto elapsed = [](auto&& f) {
        const auto start = Clock::now();
        f();
        return Clock::now() - start;
    };
    EXPECT_GE(elapsed([&] { EXPECT_TRUE(comm.Disconnect()); }), std::chrono::milliseconds(120));
    EXPECT_GE(elapsed([&] { EXPECT_TRUE(comm.CmdRestartESP()); }), std::chrono::milliseconds(120));
    sign.setFault(faultOf(Fault::Refuse));
    EXPECT_GE(elapsed([&] { EXPECT_FALSE(comm.CmdRestartESP()); }), std::chrono::milliseconds(120));
}

TEST(CommData, CommandUsesAConnectionFoundOpenAndClosesIt)
{
    FakeSign sign;
    TdmComm comm(optionsFor(sign));
    // The first Connect opens the link; the command then uses it and closes it, so the sign
    // accepts one connection in all.
    ASSERT_TRUE(comm.Connect());
    ASSERT_TRUE(comm.Connect()); // already open: nothing new
    std::string sn;
    EXPECT_TRUE(comm.GetSerialNumber(sn));
    EXPECT_EQ(sign.acceptedConnections(), 1);
    EXPECT_TRUE(sign.waitClientsClosed());
}

TEST(CommData, UnreachableSignGivesFalse)
{
    TdmComm::Options o;
    o.Host = "127.0.0.1";
    o.Port = 1; // nothing listens there
    // A short connect time-out keeps the failure quick.
    o.ConnectTimeoutMs = 200;
    o.PauseMs = 0;
    TdmComm comm(o);
    EXPECT_FALSE(comm.Connect());
    std::string sn = "kept";
    EXPECT_FALSE(comm.GetSerialNumber(sn));
    EXPECT_EQ(sn, "kept");

    // A host name that cannot be resolved makes the command return false.
    o.Host = "no such host.invalid";
    TdmComm badHost(o);
    EXPECT_FALSE(badHost.CmdRestartESP());
}

TEST(CommData, DefaultsAreTheDeployedOnes)
{
    const TdmComm::Options o;
    EXPECT_EQ(o.Host, "192.168.4.1");
    EXPECT_EQ(o.Port, 40020);
    EXPECT_EQ(o.ConnectTimeoutMs, 10000);
    EXPECT_EQ(o.ReadTimeoutMs, 10000);
    EXPECT_EQ(o.PauseMs, 200);
}

TEST(CommData, OptionsFromSettingsTakeTheSignGroup)
{
    testsupport::TempDir dir;
    const std::string path = dir / "velomet.conf";
    // ScopedEnv points VELOMET_SETTINGS at this file for the test's scope; HttpPort is present but
    // not checked here.
    std::ofstream(path) << "[Sign]\nAccessPointAddress=127.0.0.1\nCommandPort=45000\nHttpPort=8080\n";
    testsupport::ScopedEnv settingsFile("VELOMET_SETTINGS", path);

    const TdmComm::Options o = TdmComm::optionsFromSettings();
    EXPECT_EQ(o.Host, "127.0.0.1");
    EXPECT_EQ(o.Port, 45000);
    // A value absent from the file keeps its default.
    EXPECT_EQ(o.ReadTimeoutMs, 10000);
}

TEST(CommData, TransferRateFloorHasDefaultsAndCanBeTurnedOff)
{
    // An empty file gives 1024 B/s over 30000 ms; the window is read in seconds (5 gives 5000 ms);
    // a rate of 0 turns the floor off and a negative rate is also taken as 0; a zero, oversized or
    // non-numeric value otherwise falls back to its default.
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
    testsupport::TempDir dir;
    const std::string path = dir / "velomet.conf";
    testsupport::ScopedEnv settingsFile("VELOMET_SETTINGS", path);
    for (const auto& c : cases) {
        // Rewrites the same file for each case; optionsFromSettings reads it again every time.
        std::ofstream(path, std::ios::trunc) << c.ini;
        const TdmComm::Options o = TdmComm::optionsFromSettings();
        EXPECT_EQ(o.HttpMinRateBytesPerSecond, c.rate) << c.ini;
        EXPECT_EQ(o.HttpMinRateWindowMs, c.windowMs) << c.ini;
    }
}

} // namespace
