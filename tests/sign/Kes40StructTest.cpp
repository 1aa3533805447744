/*
 * Fixes the byte layout of the sign's packed records: TDisplayConfig, TDisplayStatus, TAtHealth
 * and TAtTime decode from and encode to Size bytes, with multi-byte fields low byte first. The
 * offset tests feed an ascending byte sequence, so each expected value names the bytes it came
 * from. Encoding the decoded record must then give back the input. The encoded helper surrounds
 * encode with guard bytes to catch writes past Size, and factory defaults and option bits are
 * checked against fixed values.
 */
#include "sign/Kes40Struct.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

template <class Record> Bytes encoded(const Record& r)
{
    Bytes b(Record::Size + 2, 0xEE); // guard bytes show a write past the end
    r.encode(b.data());
    EXPECT_EQ(b[Record::Size], 0xEE);
    EXPECT_EQ(b[Record::Size + 1], 0xEE);
    // The two guard bytes have been checked, so the buffer is cut back to let callers compare only
    // the record's own bytes.
    b.resize(Record::Size);
    return b;
}

Bytes iota(std::size_t n, std::uint8_t start = 1)
{
    Bytes b(n);
    // std::iota increments a uint8_t, so values wrap from 0xFF to 0x00; for example, iota(27,
    // 0xE5) runs 0xE5 … 0xFF, 0x00 … 0x0C.
    std::iota(b.begin(), b.end(), start);
    return b;
}

TEST(Kes40Struct, FactoryDefaultsOverwriteEveryByte)
{
    // Starting from all 0xFF bytes means any byte the defaults leave unset shows up as 0xFF in the
    // encoding.
    Bytes ff(TDisplayConfig::Size, 0xFF);
    TDisplayConfig dc = TDisplayConfig::decode(ff.data());
    SetDefaultDisplayConfig(dc);
    const Bytes expected{0x0A, 0x64, 0x00, 0x00, 0x78, 0x7C, 0x73, 0x78, 0x76, 0x01, 0x00, 0x00, 0x32, 0x40,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x00};
    EXPECT_EQ(encoded(dc), expected);
}

TEST(Kes40Struct, PowerSavingDefaultsAreTheFactoryVoltagesInVolts)
{
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    EXPECT_EQ(PowerSavingDefaults.Count, 1);
    // The record bytes hold tenths of a volt, so each default in volts times ten must equal its
    // byte.
    EXPECT_FLOAT_EQ(PowerSavingDefaults.VBattDmsStop * 10, dc.RadCfg.byVBattDmsStop);
    EXPECT_FLOAT_EQ(PowerSavingDefaults.VBattDmsStart * 10, dc.RadCfg.byVBattDmsStart);
    EXPECT_FLOAT_EQ(PowerSavingDefaults.VBattOnlyAboveLimit * 10, dc.RadCfg.byVBattOnlyAboveLimit);
    EXPECT_FLOAT_EQ(PowerSavingDefaults.VBattDisplayStop * 10, dc.RadCfg.byVBattDisplayStop);
    EXPECT_FLOAT_EQ(PowerSavingDefaults.VBattDisplayStart * 10, dc.RadCfg.byVBattDisplayStart);
}

TEST(Kes40Struct, DisplayConfigFieldsSitAtTheirOffsets)
{
    const Bytes raw = iota(TDisplayConfig::Size);
    const TDisplayConfig dc = TDisplayConfig::decode(raw.data());
    EXPECT_EQ(dc.RadCfg.MinTargetSpeed, 0x01);
    // Byte i holds i+1, so the field at offsets 1 and 2 reads 0x0302: the lower address is the low
    // byte.
    EXPECT_EQ(dc.RadCfg.MaxTargetDistance, 0x0302);
    EXPECT_EQ(dc.RadCfg.Bidirectional, 0x04);
    EXPECT_EQ(dc.RadCfg.byVBattDmsStop, 0x05);
    EXPECT_EQ(dc.RadCfg.byVBattDmsStart, 0x06);
    EXPECT_EQ(dc.RadCfg.byVBattDisplayStop, 0x07);
    EXPECT_EQ(dc.RadCfg.byVBattDisplayStart, 0x08);
    EXPECT_EQ(dc.RadCfg.byVBattOnlyAboveLimit, 0x09);
    EXPECT_EQ(dc.RadCfg.byEnergySavingEnabled, 0x0A);
    EXPECT_EQ(dc.RadCfg.byDemoMode, 0x0B);
    EXPECT_EQ(dc.RadCfg.DevOptions, 0x0C);
    EXPECT_EQ(dc.StdMsg.SpeedLimit, 0x0D);
    EXPECT_EQ(dc.StdMsg.DisplayOptions, 0x0E);
    // SpyHours spans offsets 14 to 17, which hold 0x0F through 0x12, read low byte first.
    EXPECT_EQ(dc.StdMsg.SpyHours, 0x1211100Fu);
    EXPECT_EQ(dc.AltMsg.AltMonthMask, 0x1413);
    EXPECT_EQ(dc.AltMsg.AltDowMask, 0x15);
    EXPECT_EQ(dc.AltMsg.AltHourMask, 0x19181716u);
    EXPECT_EQ(dc.AltMsg.SpeedLimit, 0x1A);
    EXPECT_EQ(dc.AltMsg.DisplayOptions, 0x1B);
}

// Any 27 bytes, meaningless bits included, survive decode and encode unchanged.
TEST(Kes40Struct, DisplayConfigRoundTripsAnyBytes)
{
    // The wrapping sequence mixes high and low bytes, and the all-0xFF and all-zero inputs set
    // every bit one way, so no bit may be masked or normalised.
    for (const Bytes& raw : {iota(27), Bytes(27, 0xFF), Bytes(27, 0x00), iota(27, 0xE5)}) {
        EXPECT_EQ(encoded(TDisplayConfig::decode(raw.data())), raw);
    }
}

TEST(Kes40Struct, StatusFieldsSitAtTheirOffsets)
{
    const Bytes raw = iota(TDisplayStatus::Size);
    const TDisplayStatus ds = TDisplayStatus::decode(raw.data());
    EXPECT_EQ(ds.EspStatus.Status, 0x0201);
    EXPECT_EQ(ds.EspStatus.TZ_Offset, 0x0403);
    EXPECT_EQ(ds.EspRevision, 0x08070605u);
    EXPECT_EQ(ds.AtmelStatus.Status, 0x0A09);
    EXPECT_EQ(ds.AtmelStatus.AtmelRevision, 0x0E0D0C0Bu);
    // RM28Version is three raw bytes copied in order, so no byte order applies.
    EXPECT_EQ(ds.AtmelStatus.RM28Version, (std::array<std::uint8_t, 3>{0x0F, 0x10, 0x11}));
    EXPECT_EQ(ds.SettingsCRC32, 0x15141312u);
    EXPECT_EQ(ds.DisplayConfigCRC32, 0x19181716u);
    EXPECT_EQ(encoded(ds), raw);
}

TEST(Kes40Struct, HealthFieldsSitAtTheirOffsetsAndKeepTheirSigns)
{
    // The same 0xFFFF pattern must read as 65535 in the unsigned adc_vbatt and as -1 in the signed
    // adc_Temp.
    Bytes raw = iota(TAtHealth::Size);
    raw[25] = 0xFF; // adc_Temp
    raw[26] = 0xFF;
    raw[13] = 0xFF; // adc_vbatt
    raw[14] = 0xFF;
    const TAtHealth h = TAtHealth::decode(raw.data());
    // The first seven bytes form the time stamp: a two-byte year 0x0201, then one byte each for
    // the other five fields.
    EXPECT_EQ(h.AlmelTime, (TAtTime{0x0201, 3, 4, 5, 6, 7}));
    EXPECT_EQ(h.AtStatus, 0x0908);
    EXPECT_EQ(h.DisplayCnt, 0x0B0A);
    EXPECT_EQ(h.SensorData.adc_ref, 0x0D0C);
    EXPECT_EQ(h.SensorData.adc_vbatt, 65535);
    EXPECT_EQ(h.SensorData.adc_LDR, 0x1918);
    EXPECT_EQ(h.SensorData.adc_Temp, -1);
    EXPECT_EQ(encoded(h), raw);
}

TEST(Kes40Struct, TimeStampIsLittleEndianYearThenBytes)
{
    // The year comes from the first two bytes, low byte first, and each remaining byte maps onto
    // one field in order.
    const Bytes raw{0xE8, 0x07, 0x09, 0x05, 0x0D, 0x2D, 0x01};
    const TAtTime t = TAtTime::decode(raw.data());
    EXPECT_EQ(t, (TAtTime{2024, 9, 5, 13, 45, 1}));
    EXPECT_EQ(encoded(t), raw);
}

TEST(Kes40Struct, OptionBitsAreDistinctConstantsOfTheirFields)
{
    // DEVOPT_ENGLISH may share 0x02 with DISPOPT_SPY_ALWAYS because it is a DevOptions bit, not a
    // DisplayOptions bit; within DisplayOptions the bits differ.
    EXPECT_EQ(DEVOPT_ENGLISH, 0x02);
    EXPECT_EQ(DISPOPT_SPY_ALWAYS, 0x02);
    EXPECT_EQ(DISPOPT_ALT_SCHEDULE, 0x04);
    EXPECT_EQ(DISPOPT_SPY_HOURS, 0x08);
    EXPECT_EQ(DISPOPT_SPEED_LOG, 0x40);
}

} // namespace
