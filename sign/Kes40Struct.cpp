/*
 * Encodes and decodes the sign's packed little-endian records field by field, so the wire layout
 * never depends on the host's struct padding or byte order. Composite records delegate to their
 * parts at fixed offsets, and the two log headers share one template pair that differs only in the
 * count field and the padding length. Floats travel as their IEEE-754 bit patterns in a 32-bit
 * little-endian word. The static_asserts pin each Size and check that composite and header sizes
 * equal the sum of their parts. SetDefaultDisplayConfig fills in the factory configuration.
 */
#include "sign/Kes40Struct.h"

#include "sign/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <limits>

static_assert(TAtTime::Size == 7);
static_assert(TRadarConfig::Size == 12);
static_assert(TStdMsgConfig::Size == 6);
static_assert(TAltMsgConfig::Size == 9);
static_assert(TDisplayConfig::Size == TRadarConfig::Size + TStdMsgConfig::Size + TAltMsgConfig::Size);
static_assert(TEspStatus::Size == 4);
static_assert(TAtmelStatus::Size == 9);
// The parts sum to 4 + 4 + 9 + 4 + 4 = 25, matching the offsets 0, 4, 8, 17 and 21 used by
// TDisplayStatus::encode.
static_assert(TDisplayStatus::Size == TEspStatus::Size + 4 + TAtmelStatus::Size + 4 + 4);
static_assert(TAtSensorData::Size == 16);
static_assert(TAtHealth::Size == TAtTime::Size + 2 + 2 + TAtSensorData::Size);
static_assert(TSpeedLogHeader::Size == 7 + 4 + 4 + 2 + 3 + 6);
static_assert(THealthLogHeader::Size == 7 + 4 + 4 + 2 + 3 + 9);
// getF32 and putF32 reinterpret the raw 32 bits, which matches the wire format only if float is a
// 4-byte IEEE-754 single.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

namespace {

// The bit pattern goes through le:: helpers, so the byte order on the wire is little-endian
// whatever the host's.
float getF32(const std::uint8_t* p) { return std::bit_cast<float>(le::getU32(p)); }
void putF32(std::uint8_t* p, float v) { le::putU32(p, std::bit_cast<std::uint32_t>(v)); }

// The common part of both log headers: serial number, position, count and mark.
template <class Header> void encodeLogHeader(const Header& h, std::uint16_t count, std::uint8_t* p)
{
    // Offsets: serial 0-6, latitude 7-10, longitude 11-14, count 15-16, mark 17-19, padding from
    // 20; the padding length (6 or 9) makes the header end at 26 or 29.
    std::copy(h.SerialNumber.begin(), h.SerialNumber.end(), p);
    putF32(p + 7, h.Latitude);
    putF32(p + 11, h.Longitude);
    le::putU16(p + 15, count);
    std::copy(h.Magic.begin(), h.Magic.end(), p + 17);
    std::copy(h.Padding.begin(), h.Padding.end(), p + 20);
}

// The count goes out through a parameter because the two header types name that field differently;
// each caller stores it in its own field.
template <class Header> Header decodeLogHeader(const std::uint8_t* p, std::uint16_t& count)
{
    Header h;
    // Copy lengths come from the array sizes, so the byte source must hold at least Header::Size
    // bytes.
    std::copy_n(p, h.SerialNumber.size(), h.SerialNumber.begin());
    h.Latitude = getF32(p + 7);
    h.Longitude = getF32(p + 11);
    count = le::getU16(p + 15);
    std::copy_n(p + 17, h.Magic.size(), h.Magic.begin());
    std::copy_n(p + 20, h.Padding.size(), h.Padding.begin());
    return h;
}

} // namespace

// Year takes two little-endian bytes and the other fields one each, with no range check in either
// direction, so an invalid date passes through unchanged.
void TAtTime::encode(std::uint8_t* p) const
{
    le::putU16(p, Year);
    p[2] = Month;
    p[3] = Day;
    p[4] = Hour;
    p[5] = Minutes;
    p[6] = Seconds;
}

TAtTime TAtTime::decode(const std::uint8_t* p)
{
    TAtTime t;
    t.Year = le::getU16(p);
    t.Month = p[2];
    t.Day = p[3];
    t.Hour = p[4];
    t.Minutes = p[5];
    t.Seconds = p[6];
    return t;
}

// MaxTargetDistance is the only wide field, at bytes 1-2 with no alignment gap; all other fields
// are single bytes.
void TRadarConfig::encode(std::uint8_t* p) const
{
    p[0] = MinTargetSpeed;
    le::putU16(p + 1, MaxTargetDistance);
    p[3] = Bidirectional;
    p[4] = byVBattDmsStop;
    p[5] = byVBattDmsStart;
    p[6] = byVBattDisplayStop;
    p[7] = byVBattDisplayStart;
    p[8] = byVBattOnlyAboveLimit;
    p[9] = byEnergySavingEnabled;
    p[10] = byDemoMode;
    p[11] = DevOptions;
}

TRadarConfig TRadarConfig::decode(const std::uint8_t* p)
{
    TRadarConfig r;
    r.MinTargetSpeed = p[0];
    r.MaxTargetDistance = le::getU16(p + 1);
    r.Bidirectional = p[3];
    r.byVBattDmsStop = p[4];
    r.byVBattDmsStart = p[5];
    r.byVBattDisplayStop = p[6];
    r.byVBattDisplayStart = p[7];
    r.byVBattOnlyAboveLimit = p[8];
    r.byEnergySavingEnabled = p[9];
    r.byDemoMode = p[10];
    r.DevOptions = p[11];
    return r;
}

void TStdMsgConfig::encode(std::uint8_t* p) const
{
    p[0] = SpeedLimit;
    p[1] = DisplayOptions;
    le::putU32(p + 2, SpyHours);
}

TStdMsgConfig TStdMsgConfig::decode(const std::uint8_t* p)
{
    TStdMsgConfig s;
    s.SpeedLimit = p[0];
    s.DisplayOptions = p[1];
    s.SpyHours = le::getU32(p + 2);
    return s;
}

// AltHourMask sits at the unaligned offset 3, which the byte-wise le:: writes allow.
void TAltMsgConfig::encode(std::uint8_t* p) const
{
    le::putU16(p, AltMonthMask);
    p[2] = AltDowMask;
    le::putU32(p + 3, AltHourMask);
    p[7] = SpeedLimit;
    p[8] = DisplayOptions;
}

TAltMsgConfig TAltMsgConfig::decode(const std::uint8_t* p)
{
    TAltMsgConfig a;
    a.AltMonthMask = le::getU16(p);
    a.AltDowMask = p[2];
    a.AltHourMask = le::getU32(p + 3);
    a.SpeedLimit = p[7];
    a.DisplayOptions = p[8];
    return a;
}

// Parts at offsets 0, 12 and 18, together 27 bytes.
void TDisplayConfig::encode(std::uint8_t* p) const
{
    RadCfg.encode(p);
    StdMsg.encode(p + TRadarConfig::Size);
    AltMsg.encode(p + TRadarConfig::Size + TStdMsgConfig::Size);
}

TDisplayConfig TDisplayConfig::decode(const std::uint8_t* p)
{
    TDisplayConfig d;
    d.RadCfg = TRadarConfig::decode(p);
    d.StdMsg = TStdMsgConfig::decode(p + TRadarConfig::Size);
    d.AltMsg = TAltMsgConfig::decode(p + TRadarConfig::Size + TStdMsgConfig::Size);
    return d;
}

// Returns the 27-byte wire image by value for callers without a buffer of their own.
std::array<std::uint8_t, TDisplayConfig::Size> TDisplayConfig::bytes() const
{
    std::array<std::uint8_t, Size> b{};
    encode(b.data());
    return b;
}

void TEspStatus::encode(std::uint8_t* p) const
{
    le::putU16(p, Status);
    le::putI16(p + 2, TZ_Offset);
}

TEspStatus TEspStatus::decode(const std::uint8_t* p)
{
    // Braced initialisation follows member order: Status from bytes 0-1, signed TZ_Offset from
    // bytes 2-3.
    return TEspStatus{le::getU16(p), le::getI16(p + 2)};
}

void TAtmelStatus::encode(std::uint8_t* p) const
{
    le::putU16(p, Status);
    le::putU32(p + 2, AtmelRevision);
    p[6] = RM28Version[0];
    p[7] = RM28Version[1];
    p[8] = RM28Version[2];
}

TAtmelStatus TAtmelStatus::decode(const std::uint8_t* p)
{
    TAtmelStatus a;
    a.Status = le::getU16(p);
    a.AtmelRevision = le::getU32(p + 2);
    a.RM28Version = {p[6], p[7], p[8]};
    return a;
}

// Offsets 0, 4, 8, 17 and 21; the nested Atmel status takes bytes 8-16.
void TDisplayStatus::encode(std::uint8_t* p) const
{
    EspStatus.encode(p);
    le::putU32(p + 4, EspRevision);
    AtmelStatus.encode(p + 8);
    le::putU32(p + 17, SettingsCRC32);
    le::putU32(p + 21, DisplayConfigCRC32);
}

TDisplayStatus TDisplayStatus::decode(const std::uint8_t* p)
{
    TDisplayStatus d;
    d.EspStatus = TEspStatus::decode(p);
    d.EspRevision = le::getU32(p + 4);
    d.AtmelStatus = TAtmelStatus::decode(p + 8);
    d.SettingsCRC32 = le::getU32(p + 17);
    d.DisplayConfigCRC32 = le::getU32(p + 21);
    return d;
}

void TAtSensorData::encode(std::uint8_t* p) const
{
    le::putU16(p, adc_ref);
    le::putU16(p + 2, adc_vbatt);
    le::putU16(p + 4, adc_5V0);
    le::putU16(p + 6, adc_3V8);
    le::putU16(p + 8, adc_3V3);
    le::putU16(p + 10, adc_P10);
    le::putU16(p + 12, adc_LDR);
    le::putI16(p + 14, adc_Temp);
}

TAtSensorData TAtSensorData::decode(const std::uint8_t* p)
{
    TAtSensorData s;
    s.adc_ref = le::getU16(p);
    s.adc_vbatt = le::getU16(p + 2);
    s.adc_5V0 = le::getU16(p + 4);
    s.adc_3V8 = le::getU16(p + 6);
    s.adc_3V3 = le::getU16(p + 8);
    s.adc_P10 = le::getU16(p + 10);
    s.adc_LDR = le::getU16(p + 12);
    s.adc_Temp = le::getI16(p + 14);
    return s;
}

// Time at 0-6, status at 7-8, count at 9-10, sensor data at 11-26.
void TAtHealth::encode(std::uint8_t* p) const
{
    AlmelTime.encode(p);
    le::putU16(p + 7, AtStatus);
    le::putU16(p + 9, DisplayCnt);
    SensorData.encode(p + 11);
}

TAtHealth TAtHealth::decode(const std::uint8_t* p)
{
    TAtHealth h;
    h.AlmelTime = TAtTime::decode(p);
    h.AtStatus = le::getU16(p + 7);
    h.DisplayCnt = le::getU16(p + 9);
    h.SensorData = TAtSensorData::decode(p + 11);
    return h;
}

void TSpeedLogHeader::encode(std::uint8_t* p) const { encodeLogHeader(*this, VehicleCnt, p); }

TSpeedLogHeader TSpeedLogHeader::decode(const std::uint8_t* p)
{
    std::uint16_t count = 0;
    TSpeedLogHeader h = decodeLogHeader<TSpeedLogHeader>(p, count);
    h.VehicleCnt = count;
    return h;
}

void THealthLogHeader::encode(std::uint8_t* p) const { encodeLogHeader(*this, HealthCnt, p); }

THealthLogHeader THealthLogHeader::decode(const std::uint8_t* p)
{
    std::uint16_t count = 0;
    THealthLogHeader h = decodeLogHeader<THealthLogHeader>(p, count);
    h.HealthCnt = count;
    return h;
}

// Every field is zeroed first, so the fields not set below, such as the alternate schedule masks
// and options, end up 0. Voltages are tenths of a volt, e.g. 120 is 12.0 V, the same values that
// PowerSavingDefaults gives in volts.
void SetDefaultDisplayConfig(TDisplayConfig& dc)
{
    dc = TDisplayConfig{};
    dc.RadCfg.MinTargetSpeed = 10;
    dc.RadCfg.MaxTargetDistance = 100;
    dc.RadCfg.Bidirectional = 0;
    dc.RadCfg.byVBattDmsStop = 120;
    dc.RadCfg.byVBattDmsStart = 124;
    dc.RadCfg.byVBattDisplayStop = 115;
    dc.RadCfg.byVBattDisplayStart = 120;
    dc.RadCfg.byVBattOnlyAboveLimit = 118;
    dc.RadCfg.byEnergySavingEnabled = 1;
    dc.RadCfg.byDemoMode = 0;
    dc.RadCfg.DevOptions = 0;
    dc.StdMsg.SpeedLimit = 50;
    dc.StdMsg.DisplayOptions = DISPOPT_SPEED_LOG;
    dc.StdMsg.SpyHours = 0;
    dc.AltMsg.SpeedLimit = 30;
}
