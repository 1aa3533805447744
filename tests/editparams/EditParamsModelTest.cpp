/*
 * Tests the conversion between a display configuration record and the editor's control model, with
 * no widgets involved. ConfigToControls fills a TEditParamsControls from a TDisplayConfig.
 * ApplyEnablingRules recomputes the enabled and visible flags after a control is changed.
 * ControlsToConfig writes the controls back into an existing record, so bytes the controls do not
 * cover keep the record's values. Most cases start from SetDefaultDisplayConfig, change a few
 * fields, and compare whole records byte for byte through bytes(). The round-trip table records
 * which values the editor clamps, drops or keeps when OK sends back an unedited configuration.
 */
#include "sign/EditParamsModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::array<std::uint8_t, TDisplayConfig::Size>;

// Each test starts from this record and changes only the fields it is about.
TDisplayConfig defaults()
{
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    return dc;
}

// Shows a configuration on fresh controls and collects it back into a copy of itself, as OK does.
TDisplayConfig showAndCollect(const TDisplayConfig& in, TEditParamsControls* shown = nullptr)
{
    // Fresh controls on every call, so nothing from an earlier configuration lingers; the
    // alternate-schedule test further down shows that reused controls do keep values.
    TEditParamsControls c;
    ConfigToControls(in, c);
    // Optional out-parameter for a caller that also wants the shown controls; a null pointer skips
    // the copy.
    if (shown)
        *shown = c;
    // Collects into a copy of the input, not into a default record, so bytes no control
    // represents, such as the demo mode, come through unchanged.
    TDisplayConfig out = in;
    ControlsToConfig(c, out);
    return out;
}

// Pins the factory defaults both ways: the value each control shows, then the exact record bytes
// that collecting them produces.
TEST(EditParamsModel, FileOnlyStartShowsTheFactoryDefaultsAndCollectsTheirBytes)
{
    TEditParamsControls c;
    ConfigToControls(defaults(), c);

    EXPECT_EQ(c.editMinSpeed.Value, 10);
    EXPECT_EQ(c.editMaxDistance.Value, 100);
    EXPECT_FALSE(c.cbRadarBidirectional);
    EXPECT_TRUE(c.cbEnablePowerSaving);
    EXPECT_TRUE(c.gbPowerSavingOptionsEnabled);
    // Top to bottom as the group shows them.
    EXPECT_EQ(c.EditDisMsgBelow.Tenths, 120);
    EXPECT_EQ(c.EditEnaMsgAbove.Tenths, 124);
    // The group's order is not the record's field order: this edit is collected into
    // byVBattOnlyAboveLimit and the next one into byVBattDisplayStop, as the power-saving test
    // below shows with 118 and 115.
    EXPECT_EQ(c.EditOnlyOverspeedBelow.Tenths, 118);
    EXPECT_EQ(c.EditDisSpeedBelow.Tenths, 115);
    EXPECT_EQ(c.EditEnaSpeedAbove.Tenths, 120);
    EXPECT_EQ(c.rgLanguage, LANGUAGE_FRENCH);
    EXPECT_EQ(c.editSpeedLimit.Value, 50);
    // The main speed limit tops out at 100, while the alternate one allows up to 120, so a stored
    // 110 is shown capped on one edit and not on the other.
    EXPECT_EQ(c.editSpeedLimit.Max, 100);
    EXPECT_TRUE(c.cbEnableLog);
    EXPECT_EQ(c.rgSpyModeOptions, SPY_MODE_NO);
    EXPECT_FALSE(c.cgSpyModeHoursVisible);
    EXPECT_FALSE(c.cbEnableAltMsg);
    EXPECT_FALSE(c.gbAlternateDisplayEnabled);

    // Collecting into the defaults themselves means every byte of the record is compared, not only
    // the bytes the controls cover.
    TDisplayConfig out = defaults();
    ControlsToConfig(c, out);
    // Written as literal bytes rather than defaults().bytes(), so a change to
    // SetDefaultDisplayConfig also fails here.
    const Bytes expected{0x0A, 0x64, 0x00, 0x00, 0x78, 0x7C, 0x73, 0x78, 0x76, 0x01, 0x00, 0x00, 0x32, 0x40,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x00};
    EXPECT_EQ(out.bytes(), expected);
}

// Show then collect: what a configuration becomes when OK sends it back unedited.
struct RoundTripCase {
    // Printed by PrintTo on failure and used as the generated test name.
    std::string name;
    std::function<void(TDisplayConfig&)> input;    // applied to the factory defaults
    std::function<void(TDisplayConfig&)> expected; // applied to the input
};

// gtest looks this up when it reports a failing parameter; printing only the name keeps the
// std::function members out of the output.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<RoundTripCase> roundTripCases()
{
    // As input it keeps the defaults; as expectation it says the round trip changes nothing.
    const auto same = [](TDisplayConfig&) {};
    // With this bit set, the alternate limit is clamped and the alternate masks are filtered.
    // Without it, the masks and options are cleared and the limit is kept as read, even below 5.
    const auto altOn = [](TDisplayConfig& d) { d.StdMsg.DisplayOptions |= DISPOPT_ALT_SCHEDULE; };
    // Each expectation is applied on top of its input, so it lists only the bytes the round trip
    // changes. Bidirectional and power-saving bytes other than 1 collapse to 0, and DevOptions
    // keeps only its English bit.
    return {
        {"FactoryDefaults", same, same},
        {"SpeedLimitAbove100IsCutTo100", [](TDisplayConfig& d) { d.StdMsg.SpeedLimit = 110; },
         [](TDisplayConfig& d) { d.StdMsg.SpeedLimit = 100; }},
        {"SpeedLimitBelow5IsRaisedTo5", [](TDisplayConfig& d) { d.StdMsg.SpeedLimit = 3; },
         [](TDisplayConfig& d) { d.StdMsg.SpeedLimit = 5; }},
        {"AltSpeedLimit110StaysWithScheduleOn",
         [=](TDisplayConfig& d) {
             altOn(d);
             // 110 lies within the alternate range of 5 to 120, so nothing changes, unlike the
             // main limit, which is cut to 100.
             d.AltMsg.SpeedLimit = 110;
         },
         same},
        {"AltSpeedLimitBelow5IsRaisedTo5",
         [=](TDisplayConfig& d) {
             altOn(d);
             d.AltMsg.SpeedLimit = 3;
         },
         [](TDisplayConfig& d) { d.AltMsg.SpeedLimit = 5; }},
        {"AltSpeedLimitKeptWithScheduleOff", [](TDisplayConfig& d) { d.AltMsg.SpeedLimit = 3; }, same},
        {"MinSpeedAndDistanceClampedToTheirRanges",
         [](TDisplayConfig& d) {
             // 0 rises to the lower bound 5 and 0xFFFF falls to the upper bound 180; with the next
             // case this gives ranges of 5 to 50 for speed and 50 to 180 for distance.
             d.RadCfg.MinTargetSpeed = 0;
             d.RadCfg.MaxTargetDistance = 0xFFFF;
         },
         [](TDisplayConfig& d) {
             d.RadCfg.MinTargetSpeed = 5;
             d.RadCfg.MaxTargetDistance = 180;
         }},
        {"MinSpeedAndDistanceAtTheOtherBounds",
         [](TDisplayConfig& d) {
             // 255 drops to the speed maximum 50, and 10 rises to the distance minimum 50.
             d.RadCfg.MinTargetSpeed = 255;
             d.RadCfg.MaxTargetDistance = 10;
         },
         [](TDisplayConfig& d) {
             d.RadCfg.MinTargetSpeed = 50;
             d.RadCfg.MaxTargetDistance = 50;
         }},
        {"VoltageBelowRangeComesBackAsTen",
         [](TDisplayConfig& d) {
             // Voltage bytes are tenths of a volt in the range 100 to 140; anything outside goes
             // to the nearer bound, so 95, 0 and 99 become 100, and 141 and 255 become 140.
             d.RadCfg.byVBattDmsStop = 95;
             d.RadCfg.byVBattDmsStart = 0;
             d.RadCfg.byVBattDisplayStop = 99;
             d.RadCfg.byVBattDisplayStart = 141;
             d.RadCfg.byVBattOnlyAboveLimit = 255;
         },
         [](TDisplayConfig& d) {
             d.RadCfg.byVBattDmsStop = 100;
             d.RadCfg.byVBattDmsStart = 100;
             d.RadCfg.byVBattDisplayStop = 100;
             d.RadCfg.byVBattDisplayStart = 140;
             d.RadCfg.byVBattOnlyAboveLimit = 140;
         }},
        {"PowerSavingOffKeepsTheVoltagesAsRead",
         [](TDisplayConfig& d) {
             // With power saving off, the edits show the defaults rather than these bytes, as a
             // later test shows. Collecting must therefore leave the stored voltages untouched,
             // even out-of-range ones.
             d.RadCfg.byEnergySavingEnabled = 0;
             d.RadCfg.byVBattDmsStop = 95;
             d.RadCfg.byVBattDmsStart = 200;
             d.RadCfg.byVBattDisplayStop = 0;
             d.RadCfg.byVBattDisplayStart = 131;
             d.RadCfg.byVBattOnlyAboveLimit = 1;
         },
         same},
        {"PowerSavingOtherThanOneIsOff", [](TDisplayConfig& d) { d.RadCfg.byEnergySavingEnabled = 2; },
         [](TDisplayConfig& d) { d.RadCfg.byEnergySavingEnabled = 0; }},
        {"BidirectionalTwoIsWrittenAsZero", [](TDisplayConfig& d) { d.RadCfg.Bidirectional = 2; },
         [](TDisplayConfig& d) { d.RadCfg.Bidirectional = 0; }},
        {"BidirectionalOneStays", [](TDisplayConfig& d) { d.RadCfg.Bidirectional = 1; }, same},
        {"DevOptionsKeepOnlyEnglish", [](TDisplayConfig& d) { d.RadCfg.DevOptions = 0x03; },
         [](TDisplayConfig& d) { d.RadCfg.DevOptions = DEVOPT_ENGLISH; }},
        {"DevOptionsWithoutEnglishBecomeZero", [](TDisplayConfig& d) { d.RadCfg.DevOptions = 0xFD; },
         [](TDisplayConfig& d) { d.RadCfg.DevOptions = 0; }},
        {"MeaninglessDisplayOptionBitsDropped",
         [](TDisplayConfig& d) { d.StdMsg.DisplayOptions = 0x01 | 0x10 | 0x20 | 0x80; },
         [](TDisplayConfig& d) { d.StdMsg.DisplayOptions = 0; }},
        {"DemoModePassesThrough", [](TDisplayConfig& d) { d.RadCfg.byDemoMode = 1; }, same},
        {"SpyAlwaysWinsOverSpyHours",
         [](TDisplayConfig& d) {
             // Both spy bits are set: the always mode wins, the hours bit and the hours are
             // cleared, and only the speed-log bit from the defaults stays.
             d.StdMsg.DisplayOptions |= DISPOPT_SPY_ALWAYS | DISPOPT_SPY_HOURS;
             d.StdMsg.SpyHours = 0x00F0F0F0;
         },
         [](TDisplayConfig& d) {
             d.StdMsg.DisplayOptions = DISPOPT_SPEED_LOG | DISPOPT_SPY_ALWAYS;
             d.StdMsg.SpyHours = 0;
         }},
        {"SpyHoursKeepTheirHoursAndDropBitsAbove23",
         [](TDisplayConfig& d) {
             // Only the low 24 bits are hours: 0xFF800001 keeps hours 0 and 23 and loses the top
             // byte.
             d.StdMsg.DisplayOptions |= DISPOPT_SPY_HOURS;
             d.StdMsg.SpyHours = 0xFF800001;
         },
         [](TDisplayConfig& d) { d.StdMsg.SpyHours = 0x00800001; }},
        {"SpyHoursWithoutTheOptionAreDropped", [](TDisplayConfig& d) { d.StdMsg.SpyHours = 0x00FFFFFF; },
         [](TDisplayConfig& d) { d.StdMsg.SpyHours = 0; }},
        {"SpeedLogOff", [](TDisplayConfig& d) { d.StdMsg.DisplayOptions = 0; }, same},
        {"AlternateMasksKeepTheirItemsAndDropMeaninglessBits",
         [=](TDisplayConfig& d) {
             altOn(d);
             d.AltMsg.AltMonthMask = 0xF801; // January and December, bits 12 to 15
             d.AltMsg.AltDowMask = 0xC1;     // Sunday, Saturday, bit 7
             // 0x7F800001 keeps bits 0 and 23, the only bits inside the 24-hour mask.
             d.AltMsg.AltHourMask = 0x7F800001;
             // Of all eight bits, only DISPOPT_SPY_ALWAYS survives in the alternate message.
             d.AltMsg.DisplayOptions = 0xFF;
         },
         [](TDisplayConfig& d) {
             d.AltMsg.AltMonthMask = 0x0801;
             d.AltMsg.AltDowMask = 0x41;
             d.AltMsg.AltHourMask = 0x00800001;
             d.AltMsg.DisplayOptions = DISPOPT_SPY_ALWAYS;
         }},
        {"AlternateScheduleOffClearsMasksAndKeepsSpeedLimit",
         [](TDisplayConfig& d) {
             // With the schedule off, 77 is absent from the expectation below, so the limit stays
             // as read while the masks and options go to zero.
             d.AltMsg.AltMonthMask = 0x0FFF;
             d.AltMsg.AltDowMask = 0x7F;
             d.AltMsg.AltHourMask = 0x00FFFFFF;
             d.AltMsg.SpeedLimit = 77;
             d.AltMsg.DisplayOptions = DISPOPT_SPY_ALWAYS;
         },
         [](TDisplayConfig& d) {
             d.AltMsg.AltMonthMask = 0;
             d.AltMsg.AltDowMask = 0;
             d.AltMsg.AltHourMask = 0;
             d.AltMsg.DisplayOptions = 0;
         }},
    };
}

// Holds no state of its own; each instance runs one table case.
class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, CollectsWhatWasShown)
{
    TDisplayConfig in = defaults();
    GetParam().input(in);
    TDisplayConfig expected = in;
    GetParam().expected(expected);
    // The whole record is compared, so a case that changes a byte its expectation does not list
    // also fails.
    EXPECT_EQ(showAndCollect(in).bytes(), expected.bytes());
}

// The case name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EditParamsModel, RoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return info.param.name; });

// Shows how values that the round trip alters are displayed before collection: capped, dropped or
// raised in the controls.
TEST(EditParamsModel, ShowsTheStoredValuesOfTheTableCases)
{
    TDisplayConfig dc = defaults();
    dc.StdMsg.SpeedLimit = 110;
    // Replaces the whole option byte and so drops the defaults' speed-log bit, which is why
    // cbEnableLog is expected unchecked.
    dc.StdMsg.DisplayOptions = DISPOPT_SPY_HOURS | DISPOPT_ALT_SCHEDULE;
    dc.StdMsg.SpyHours = 0x00000005;
    dc.AltMsg.SpeedLimit = 110;
    dc.AltMsg.AltMonthMask = 0x0010; // May
    dc.AltMsg.AltDowMask = 0x02;     // Monday
    dc.AltMsg.AltHourMask = 0x00800000;
    // Both bits are set, yet only the English bit decides the language shown.
    dc.RadCfg.DevOptions = 0x03;
    dc.RadCfg.byVBattDmsStop = 95;
    TEditParamsControls c;
    ConfigToControls(dc, c);

    EXPECT_EQ(c.editSpeedLimit.Value, 100);
    EXPECT_EQ(c.editAltSpeedLimit.Value, 110);
    EXPECT_EQ(c.rgSpyModeOptions, SPY_MODE_HOURS);
    EXPECT_TRUE(c.cgSpyModeHoursVisible);
    EXPECT_EQ(c.cgSpyModeHours.to_ulong(), 0x5u);
    EXPECT_FALSE(c.cbEnableLog);
    EXPECT_TRUE(c.cbEnableAltMsg);
    EXPECT_TRUE(c.gbAlternateDisplayEnabled);
    EXPECT_EQ(c.cgMonth.to_ulong(), 0x10u);
    EXPECT_EQ(c.cgDow.to_ulong(), 0x2u);
    EXPECT_EQ(c.cgHours.to_ulong(), 0x800000u);
    EXPECT_FALSE(c.cbAltSpyMode);
    EXPECT_EQ(c.rgLanguage, LANGUAGE_ENGLISH);
    EXPECT_EQ(c.EditDisMsgBelow.Tenths, 100); // shown as 10.0
}

// Every byte from 100 to 140 in each of the five fields must come back unchanged through the
// tenths shown in the edits.
TEST(EditParamsModel, EveryVoltageByteFrom100To140RoundTrips)
{
    // Member pointers let a single loop drive all five voltage fields.
    std::vector<std::uint8_t TRadarConfig::*> fields{&TRadarConfig::byVBattDmsStop, &TRadarConfig::byVBattDmsStart,
                                                     &TRadarConfig::byVBattDisplayStop,
                                                     &TRadarConfig::byVBattDisplayStart,
                                                     &TRadarConfig::byVBattOnlyAboveLimit};
    for (auto field : fields) {
        for (int v = 100; v <= 140; ++v) {
            TDisplayConfig in = defaults();
            in.RadCfg.*field = static_cast<std::uint8_t>(v);
            // Only one field differs from the defaults at a time, so the other four stay at their
            // default values.
            EXPECT_EQ(showAndCollect(in).bytes(), in.bytes()) << "byte " << v;
        }
    }
}

// With power saving off, the edits show the factory thresholds rather than the stored 101 to 105;
// checking the box then collects the shown thresholds.
TEST(EditParamsModel, PowerSavingOffShowsTheDefaultsWhichAreWrittenOnceItIsChecked)
{
    TDisplayConfig in = defaults();
    in.RadCfg.byEnergySavingEnabled = 0;
    in.RadCfg.byVBattDmsStop = 101;
    in.RadCfg.byVBattDmsStart = 102;
    in.RadCfg.byVBattDisplayStop = 103;
    in.RadCfg.byVBattDisplayStart = 104;
    in.RadCfg.byVBattOnlyAboveLimit = 105;
    TEditParamsControls c;
    ConfigToControls(in, c);
    EXPECT_FALSE(c.gbPowerSavingOptionsEnabled);
    EXPECT_EQ(c.EditDisMsgBelow.Tenths, 120);
    EXPECT_EQ(c.EditEnaMsgAbove.Tenths, 124);
    EXPECT_EQ(c.EditOnlyOverspeedBelow.Tenths, 118);
    EXPECT_EQ(c.EditDisSpeedBelow.Tenths, 115);
    EXPECT_EQ(c.EditEnaSpeedAbove.Tenths, 120);

    // Setting the flag alone does not enable the group; ApplyEnablingRules has to run after the
    // change before the enabled flags match.
    c.cbEnablePowerSaving = true;
    ApplyEnablingRules(c);
    EXPECT_TRUE(c.gbPowerSavingOptionsEnabled);
    TDisplayConfig out = in;
    ControlsToConfig(c, out);
    EXPECT_EQ(out.RadCfg.byEnergySavingEnabled, 1);
    // Each collected value shows which edit feeds which field; see the shown order above.
    EXPECT_EQ(out.RadCfg.byVBattDmsStop, 120);
    EXPECT_EQ(out.RadCfg.byVBattDmsStart, 124);
    EXPECT_EQ(out.RadCfg.byVBattDisplayStop, 115);
    EXPECT_EQ(out.RadCfg.byVBattDisplayStart, 120);
    EXPECT_EQ(out.RadCfg.byVBattOnlyAboveLimit, 118);
}

// Bit i of each check group is bit i of its mask, so unchecking an item clears that bit only.
TEST(EditParamsModel, UncheckedItemsClearTheirBitsAndSpyModesNoOrAlwaysClearTheHours)
{
    TDisplayConfig in = defaults();
    in.StdMsg.DisplayOptions = DISPOPT_SPY_HOURS | DISPOPT_ALT_SCHEDULE;
    in.StdMsg.SpyHours = 0x00000003;
    in.AltMsg.AltMonthMask = 0x0003;
    in.AltMsg.AltDowMask = 0x03;
    in.AltMsg.AltHourMask = 0x00000003;
    TEditParamsControls c;
    ConfigToControls(in, c);
    // Each mask starts at 0x3 and loses one bit: without bit 1 it is 0x1, without bit 0 it is 0x2.
    c.cgSpyModeHours.reset(1);
    c.cgMonth.reset(0);
    c.cgDow.reset(1);
    c.cgHours.reset(0);
    TDisplayConfig out = in;
    ControlsToConfig(c, out);
    EXPECT_EQ(out.StdMsg.SpyHours, 0x1u);
    EXPECT_EQ(out.AltMsg.AltMonthMask, 0x2u);
    EXPECT_EQ(out.AltMsg.AltDowMask, 0x1u);
    EXPECT_EQ(out.AltMsg.AltHourMask, 0x2u);

    // Reuses the same controls with hours still checked: both modes must hide the hours group,
    // zero SpyHours and clear the hours bit.
    for (int mode : {SPY_MODE_NO, SPY_MODE_ALWAYS}) {
        c.rgSpyModeOptions = mode;
        ApplyEnablingRules(c);
        EXPECT_FALSE(c.cgSpyModeHoursVisible);
        // Collects into the previous output, whose SpyHours was 0x1, so a zero proves the hours
        // are cleared rather than left alone.
        ControlsToConfig(c, out);
        EXPECT_EQ(out.StdMsg.SpyHours, 0u) << "mode " << mode;
        EXPECT_EQ(out.StdMsg.DisplayOptions & DISPOPT_SPY_HOURS, 0) << "mode " << mode;
        // The checked hours stay while hidden.
        EXPECT_TRUE(c.cgSpyModeHours.test(0));
    }
}

// ConfigToControls leaves the alternate controls untouched for a record with the schedule off.
// Checking the box later therefore restores the earlier values, not the second record's.
TEST(EditParamsModel, AlternateControlsKeepTheirValuesWhenAConfigurationWithTheScheduleOffIsShown)
{
    TDisplayConfig first = defaults();
    first.StdMsg.DisplayOptions |= DISPOPT_ALT_SCHEDULE;
    first.AltMsg.AltMonthMask = 0x0040;
    first.AltMsg.AltDowMask = 0x20;
    first.AltMsg.AltHourMask = 0x00000100;
    first.AltMsg.SpeedLimit = 40;
    first.AltMsg.DisplayOptions = DISPOPT_SPY_ALWAYS;
    TEditParamsControls c;
    ConfigToControls(first, c);
    // A snapshot to compare against after the second record is shown.
    const TEditParamsControls before = c;

    TDisplayConfig second = defaults(); // schedule off, alternate speed limit 30
    ConfigToControls(second, c);
    EXPECT_FALSE(c.gbAlternateDisplayEnabled);
    EXPECT_EQ(c.cgMonth, before.cgMonth);
    EXPECT_EQ(c.cgDow, before.cgDow);
    EXPECT_EQ(c.cgHours, before.cgHours);
    EXPECT_EQ(c.editAltSpeedLimit, before.editAltSpeedLimit);
    EXPECT_EQ(c.cbAltSpyMode, before.cbAltSpyMode);

    // Checking the schedule again collects what the controls kept.
    c.cbEnableAltMsg = true;
    ApplyEnablingRules(c);
    EXPECT_TRUE(c.gbAlternateDisplayEnabled);
    // The second record has the schedule off, so every alternate value collected here can only
    // come from the kept controls.
    ControlsToConfig(c, second);
    EXPECT_EQ(second.AltMsg.AltMonthMask, 0x0040);
    EXPECT_EQ(second.AltMsg.AltDowMask, 0x20);
    EXPECT_EQ(second.AltMsg.AltHourMask, 0x00000100u);
    EXPECT_EQ(second.AltMsg.SpeedLimit, 40);
    EXPECT_EQ(second.AltMsg.DisplayOptions, DISPOPT_SPY_ALWAYS);
}

// Clamping happens on every set, not only when an edit is left.
TEST(EditParamsModel, SpinEditsClampToTheirRange)
{
    struct Case {
        int set;
        int expected;
    };
    for (const Case& k : {Case{4, 5}, Case{5, 5}, Case{120, 120}, Case{121, 120}, Case{-7, 5}, Case{1000, 120}}) {
        // A fresh edit with the range 5 to 120 for each case, so an earlier clamp cannot affect
        // the next one.
        TIntSpinEdit e{5, 120, 5, 50};
        e.setValue(k.set);
        EXPECT_EQ(e.Value, k.expected) << k.set;
    }
    for (const Case& k : {Case{99, 100}, Case{100, 100}, Case{140, 140}, Case{141, 140}, Case{0, 100}}) {
        // Without any setup, a voltage edit's range in tenths is 100 to 140, so both 0 and 99
        // become 100.
        TVoltageEdit v;
        v.setTenths(k.set);
        EXPECT_EQ(v.Tenths, k.expected) << k.set;
    }
    // Lowering the maximum below the current 115 pulls the value down with it, as with
    // editSpeedLimit and its maximum of 100.
    TIntSpinEdit limit{5, 120, 5, 115};
    limit.setMaximum(100);
    EXPECT_EQ(limit.Value, 100);
    EXPECT_EQ(limit.Max, 100);
}

} // namespace
