/*
 * Pins the byte layout of speed and health log headers and records, record counts derived from a
 * file size, time stamp validity, and the conversions between a serial number, a first time stamp
 * and a downloaded file name. Headers and records are checked both ways: decoding must give the
 * expected fields, and encoding those fields must give back the exact bytes. Name parsing reads
 * fixed positions, counted in UTF-8 characters rather than bytes.
 */
#include "sign/LogFiles.h"

#include "tests/logfiles/HexBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace logfiles;

namespace {

// Narrows each int to its field's width: 16 bits for the year, 8 for the rest.
TAtTime at(int y, int mo, int d, int h, int mi, int s)
{
    return TAtTime{static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d),
                   static_cast<std::uint8_t>(h),  static_cast<std::uint8_t>(mi), static_cast<std::uint8_t>(s)};
}

// Encodes a header or record into a buffer of exactly Record::Size bytes, for a byte-for-byte
// comparison with a fixture.
template <class Record> std::vector<std::uint8_t> encoded(const Record& r)
{
    std::vector<std::uint8_t> b(Record::Size);
    r.encode(b.data());
    return b;
}

} // namespace

// ---- Headers ----------------------------------------------------------------------------------

TEST(LogHeaders, SpeedHeaderFieldsAtTheirOffsets)
{
    //                         serial (7)            lat         lon         cnt   magic    padding (6)
    const auto bytes = hexBytes("41 42 43 31 32 33 00 00003642 008092c2 0201 4B 34 53 01 02 03 04 05 06");
    // 7 + 4 + 4 + 2 + 3 + 6 = 26 bytes; multi-byte fields are little-endian, as 0201 reading as
    // VehicleCnt 0x0102 shows.
    ASSERT_EQ(bytes.size(), TSpeedLogHeader::Size);
    const TSpeedLogHeader h = TSpeedLogHeader::decode(bytes.data());
    EXPECT_EQ(h.SerialNumber, (std::array<std::uint8_t, 7>{'A', 'B', 'C', '1', '2', '3', 0}));
    EXPECT_EQ(h.Latitude, 45.5f);
    EXPECT_EQ(h.Longitude, -73.25f);
    EXPECT_EQ(h.VehicleCnt, 0x0102);
    EXPECT_EQ(h.Magic, (std::array<std::uint8_t, 3>{'K', '4', 'S'}));
    EXPECT_EQ(h.Padding, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    // Padding is kept as read, not zeroed, so encoding reproduces all 26 bytes.
    EXPECT_EQ(encoded(h), bytes);
}

TEST(LogHeaders, HealthHeaderFieldsAtTheirOffsets)
{
    const auto bytes =
        hexBytes("4B 53 34 30 30 31 20 000000bf 00004241 FFFF 4D 41 47 11 12 13 14 15 16 17 18 19");
    // Same field order as the speed header but with 9 padding bytes, 29 in all; a space in the
    // serial is kept as it stands.
    ASSERT_EQ(bytes.size(), THealthLogHeader::Size);
    const THealthLogHeader h = THealthLogHeader::decode(bytes.data());
    EXPECT_EQ(h.SerialNumber, (std::array<std::uint8_t, 7>{'K', 'S', '4', '0', '0', '1', ' '}));
    EXPECT_EQ(h.Latitude, -0.5f);
    EXPECT_EQ(h.Longitude, 12.125f);
    EXPECT_EQ(h.HealthCnt, 0xFFFF);
    EXPECT_EQ(h.Magic, (std::array<std::uint8_t, 3>{'M', 'A', 'G'}));
    EXPECT_EQ(h.Padding, (std::array<std::uint8_t, 9>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}));
    EXPECT_EQ(encoded(h), bytes);
}

// ---- Records ----------------------------------------------------------------------------------

struct SpeedRecordCase {
    const char* hex;
    TSpeedLogRecord expected;
};

class SpeedRecordTest : public testing::TestWithParam<SpeedRecordCase> {};

// Each case runs both ways: the 13 bytes decode to the expected record, and the record encodes
// back to the same bytes.
TEST_P(SpeedRecordTest, DecodesAndEncodesEveryField)
{
    const auto bytes = hexBytes(GetParam().hex);
    ASSERT_EQ(bytes.size(), TSpeedLogRecord::Size);
    EXPECT_EQ(TSpeedLogRecord::decode(bytes.data()), GetParam().expected);
    EXPECT_EQ(encoded(GetParam().expected), bytes);
}

// The 7-byte stamp is the year, little-endian (E8 07 is 2024), then month, day, hour, minute and
// second; after it come limit, min, max, average, signed trend and a direction byte.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SpeedRecordTest,
    testing::Values(
        // time 2024-09-05 13:45:01, limit 50, min 40, max 65, avg 53, trend -1, approaching
        SpeedRecordCase{"E8 07 09 05 0D 2D 01 32 28 41 35 FF 41", {at(2024, 9, 5, 13, 45, 1), 50, 40, 65, 53, -1, 'A'}},
        // 2000-02-29 23:59:59, unsigned bytes above 127, trend at its lowest, receding
        SpeedRecordCase{"D0 07 02 1D 17 3B 3B 00 FF 80 C8 80 52", {at(2000, 2, 29, 23, 59, 59), 0, 255, 128, 200, -128, 'R'}},
        // a lower-case direction is kept as it came; a year above 9999 too
        SpeedRecordCase{"39 30 0D 00 18 3C 3C 01 02 03 04 7F 61", {at(12345, 13, 0, 24, 60, 60), 1, 2, 3, 4, 127, 'a'}}));

struct HealthRecordCase {
    const char* hex;
    THealthLogRecord expected;
};

class HealthRecordTest : public testing::TestWithParam<HealthRecordCase> {};

// 29 bytes: a 7-byte stamp, three 16-bit counters, then eight 16-bit sensor values, the last of
// them signed, as CEFF giving -50 shows.
TEST_P(HealthRecordTest, DecodesAndEncodesEveryField)
{
    const auto bytes = hexBytes(GetParam().hex);
    ASSERT_EQ(bytes.size(), THealthLogRecord::Size);
    EXPECT_EQ(THealthLogRecord::decode(bytes.data()), GetParam().expected);
    EXPECT_EQ(encoded(GetParam().expected), bytes);
}

// In the second case 4B00 in the last place is 75, and FFFF in the LDR place reads as 65535.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HealthRecordTest,
    testing::Values(
        //               time                  op    hw    disp  ref   vbatt 5V0   3V8   3V3   P10   LDR   temp
        HealthRecordCase{"E8 07 09 05 0D 2D 01 3412 CDAB 100E E40C 3930 8813 D80E E40C 1027 0002 CEFF",
                         {at(2024, 9, 5, 13, 45, 1), 0x1234, 0xABCD, 3600,
                          TAtSensorData{3300, 12345, 5000, 3800, 3300, 10000, 512, -50}}},
        HealthRecordCase{"E7 07 0C 1F 00 00 00 FFFF 0000 FFFF 0100 0200 0300 0400 0500 0600 FFFF 4B00",
                         {at(2023, 12, 31, 0, 0, 0), 0xFFFF, 0, 65535, TAtSensorData{1, 2, 3, 4, 5, 6, 65535, 75}}}));

// ---- Record count -----------------------------------------------------------------------------

struct CountCase {
    LogKind kind;
    std::uint64_t size;
    std::uint64_t records;
    std::uint64_t trailing;
};

class RecordCountTest : public testing::TestWithParam<CountCase> {};

// recordCount is the number of whole records after the header, and trailingBytes is the remainder;
// a size at or below the header gives zero for both.
TEST_P(RecordCountTest, SizeDecides)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(recordCount(c.size, c.kind), c.records);
    EXPECT_EQ(trailingBytes(c.size, c.kind), c.trailing);
}

// Speed: 38 bytes is 26 + 12, one short of a 13-byte record, so 0 records and 12 trailing; 39
// gives exactly one. The 2^40 + 26 case checks 64-bit sizes: 2^40 = 13 × 84577817521 + 3. Health
// uses a 29-byte header and 29-byte records.
INSTANTIATE_TEST_SUITE_P(
    AroundTheHeader, RecordCountTest,
    testing::Values(CountCase{LogKind::Speed, 0, 0, 0}, CountCase{LogKind::Speed, 25, 0, 0},
                    CountCase{LogKind::Speed, 26, 0, 0}, CountCase{LogKind::Speed, 27, 0, 1},
                    CountCase{LogKind::Speed, 38, 0, 12}, CountCase{LogKind::Speed, 39, 1, 0},
                    CountCase{LogKind::Speed, 40, 1, 1}, CountCase{LogKind::Speed, 26 + 13 * 5 + 7, 5, 7},
                    CountCase{LogKind::Speed, (1ULL << 40) + 26, 84577817521ULL, 3},
                    CountCase{LogKind::Health, 28, 0, 0}, CountCase{LogKind::Health, 29, 0, 0},
                    CountCase{LogKind::Health, 57, 0, 28}, CountCase{LogKind::Health, 58, 1, 0},
                    CountCase{LogKind::Health, 59, 1, 1}, CountCase{LogKind::Health, 29 + 29 * 3, 3, 0},
                    CountCase{LogKind::Health, (1ULL << 33) + 29 + 5, 296204641ULL, 8}));

// ---- Time stamps ------------------------------------------------------------------------------

struct StampCase {
    TAtTime t;
    bool valid;
};

class TimeStampTest : public testing::TestWithParam<StampCase> {};

// isValidTimeStamp and timeStampToDateTime must agree on each case, and a valid stamp converts
// field for field, with zero in the last DateTime field.
TEST_P(TimeStampTest, ValidityAtTheLimits)
{
    const StampCase& c = GetParam();
    EXPECT_EQ(isValidTimeStamp(c.t), c.valid);
    const auto dt = timeStampToDateTime(c.t);
    ASSERT_EQ(dt.has_value(), c.valid);
    if (dt) {
        EXPECT_EQ(*dt, (DateTime{c.t.Year, c.t.Month, c.t.Day, c.t.Hour, c.t.Minutes, c.t.Seconds, 0}));
    }
}

// Gregorian leap years: 2000 and 2024 have a 29 February, 2023 and 2100 do not. Years run from 1
// to 9999, hours 0 to 23, minutes and seconds 0 to 59, and April stops at 30.
INSTANTIATE_TEST_SUITE_P(
    Limits, TimeStampTest,
    testing::Values(StampCase{at(2000, 2, 29, 12, 0, 0), true}, StampCase{at(2024, 2, 29, 12, 0, 0), true},
                    StampCase{at(2023, 2, 29, 12, 0, 0), false}, StampCase{at(2100, 2, 29, 12, 0, 0), false},
                    StampCase{at(2023, 2, 28, 23, 59, 59), true}, StampCase{at(2024, 9, 5, 24, 0, 0), false},
                    StampCase{at(2024, 9, 5, 13, 60, 0), false}, StampCase{at(2024, 9, 5, 13, 45, 60), false},
                    StampCase{at(2024, 0, 5, 13, 45, 1), false}, StampCase{at(2024, 13, 5, 13, 45, 1), false},
                    StampCase{at(2024, 9, 0, 13, 45, 1), false}, StampCase{at(2024, 4, 31, 0, 0, 0), false},
                    StampCase{at(2024, 4, 30, 0, 0, 0), true}, StampCase{at(0, 1, 1, 0, 0, 0), false},
                    StampCase{at(1, 1, 1, 0, 0, 0), true}, StampCase{at(9999, 12, 31, 23, 59, 59), true},
                    StampCase{at(10000, 1, 1, 0, 0, 0), false}, StampCase{at(65535, 255, 255, 255, 255, 255), false}));

// ---- Names of downloaded files ----------------------------------------------------------------

struct NameCase {
    const char* serial;
    TAtTime t;
    LogKind kind;
    const char* expected;
};

class LogFileNameTest : public testing::TestWithParam<NameCase> {};

// logFileName zero-pads the year to four digits and other fields to two, but writes longer values
// in full, even for an invalid stamp.
TEST_P(LogFileNameTest, PadsButNeverCuts)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(logFileName(c.serial, c.t, c.kind), c.expected);
}

// Year 5 becomes 0005 and 12345 stays whole; month 255 and hour 255 show as three digits, giving
// 255255255 for the time.
INSTANTIATE_TEST_SUITE_P(
    Names, LogFileNameTest,
    testing::Values(
        NameCase{"ABC123", at(2024, 9, 5, 13, 45, 1), LogKind::Speed, "ABC123_2024-09-05_134501_speed.log"},
        NameCase{"ABC123", at(2024, 9, 5, 13, 45, 1), LogKind::Health, "ABC123_2024-09-05_134501_health.log"},
        NameCase{"ABC123", at(12345, 9, 5, 13, 45, 1), LogKind::Speed, "ABC123_12345-09-05_134501_speed.log"},
        NameCase{"ABC123", at(5, 1, 2, 3, 4, 5), LogKind::Speed, "ABC123_0005-01-02_030405_speed.log"},
        NameCase{"ABC123", at(2024, 0, 5, 25, 45, 1), LogKind::Speed, "ABC123_2024-00-05_254501_speed.log"},
        NameCase{"ABC123", at(65535, 255, 255, 255, 255, 255), LogKind::Health,
                 "ABC123_65535-255-255_255255255_health.log"},
        NameCase{"", at(2024, 9, 5, 13, 45, 1), LogKind::Speed, "_2024-09-05_134501_speed.log"}));

// The first record's stamp starts right at headerSize(kind), so firstTimeStampEnd is the header
// plus seven: 26 + 7 = 33 for speed and 29 + 7 = 36 for health.
TEST(FirstTimeStamp, ReadDirectlyBehindTheHeader)
{
    for (const LogKind kind : {LogKind::Speed, LogKind::Health}) {
        std::vector<std::uint8_t> file(headerSize(kind), 0x5A);
        const auto stamp = hexBytes("E8 07 09 05 0D 2D 01");
        file.insert(file.end(), stamp.begin(), stamp.end());
        file.insert(file.end(), {0xEE, 0xEE}); // start of the rest of the record

        // A buffer that stops one byte before the stamp's end yields no stamp; bytes past the end
        // are ignored.
        EXPECT_EQ(firstTimeStamp(file.data(), firstTimeStampEnd(kind) - 1, kind), std::nullopt);
        const auto t = firstTimeStamp(file.data(), firstTimeStampEnd(kind), kind);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(*t, at(2024, 9, 5, 13, 45, 1));
        // The stamp read back feeds logFileName and gives the name a downloaded file carries.
        EXPECT_EQ(logFileName("ABC123", *t, kind), kind == LogKind::Speed ? "ABC123_2024-09-05_134501_speed.log"
                                                                          : "ABC123_2024-09-05_134501_health.log");
    }
    EXPECT_EQ(firstTimeStampEnd(LogKind::Speed), 33u);
    EXPECT_EQ(firstTimeStampEnd(LogKind::Health), 36u);
}

// ---- Parse of a name --------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::optional<DateTime> date; // nullopt: the parse fails
};

class ParseNameTest : public testing::TestWithParam<ParseCase> {};

// A successful parse takes the first six characters as Ident and reads the date and time from
// fixed positions after them.
TEST_P(ParseNameTest, IdentifierAndDateOrFailure)
{
    const ParseCase& c = GetParam();
    const auto parsed = parseLogFileName(c.name);
    ASSERT_EQ(parsed.has_value(), c.date.has_value()) << c.name;
    if (parsed) {
        // Six bytes equal six characters here because these names are ASCII.
        EXPECT_EQ(parsed->Ident, std::string(c.name).substr(0, 6));
        EXPECT_EQ(parsed->FileDate, *c.date);
    }
}

// A field out of range, year 0000, a space or sign among the digits, or a five-character serial
// fails; the 23-character name fails, while the 24-character one with x separators passes.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseNameTest,
    testing::Values(ParseCase{"ABC123_2024-09-05_134501_speed.log", DateTime{2024, 9, 5, 13, 45, 1, 0}},
                    ParseCase{"ABC123_2024-09-05_134501_health.log", DateTime{2024, 9, 5, 13, 45, 1, 0}},
                    ParseCase{"ABC123_2024-02-29_235959_speed.log", DateTime{2024, 2, 29, 23, 59, 59, 0}},
                    // separators and the end are not looked at
                    ParseCase{"ABC123x2024x09x05x134501", DateTime{2024, 9, 5, 13, 45, 1, 0}},
                    ParseCase{"ABC123_2024-13-05_134501_speed.log", std::nullopt},
                    ParseCase{"ABC12_2024-09-05_134501_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-02-30_120000_speed.log", std::nullopt},
                    ParseCase{"ABC123_2023-02-29_120000_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-09-05_244501_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-09-05_136001_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-09-05_134560_speed.log", std::nullopt},
                    ParseCase{"ABC123_0000-01-01_000000_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-00-05_134501_speed.log", std::nullopt},
                    ParseCase{"ABC123_20 4-09-05_134501_speed.log", std::nullopt},
                    ParseCase{"ABC123_+024-09-05_134501_speed.log", std::nullopt},
                    ParseCase{"ABC123_2024-09-05_13450", std::nullopt}, ParseCase{"", std::nullopt}));

// Positions count characters, not bytes; a name that is not UTF-8 has no characters to count.
TEST(ParseName, PositionsCountCharacters)
{
    // Ident is six characters, whatever their byte length, so a two- or four-byte character in the
    // serial shifts every later byte position.
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> ident; // nullopt: the parse fails
    };
    // Any invalid UTF-8 makes the parse fail, even past position 24 where nothing else is read; a
    // full-width digit does not count as a digit.
    const Case cases[] = {
        {"accented serial number", "ABCDE\xc3\xa9_2024-09-05_134501_speed.log", "ABCDE\xc3\xa9"},
        {"six two-byte characters", "\xc3\x80\xc3\x89\xc3\x8e\xc3\x95\xc3\x9c\xc3\x87_2024-09-05_134501_speed.log",
         "\xc3\x80\xc3\x89\xc3\x8e\xc3\x95\xc3\x9c\xc3\x87"},
        {"four-byte character", "ABCDE\xf0\x9f\x9a\xa6_2024-09-05_134501_speed.log", "ABCDE\xf0\x9f\x9a\xa6"},
        {"accent in place of the separator", "ABCDE\xc3\xa9" "2024-09-05_134501_speed.log", std::nullopt},
        {"Latin-1 byte", "ABCDE\xe9_2024-09-05_134501_speed.log", std::nullopt},
        {"invalid UTF-8 behind position 24", "ABC123_2024-09-05_134501\xff_speed.log", std::nullopt},
        {"cut sequence at the end", "ABC123_2024-09-05_134501_speed.log\xc3", std::nullopt},
        {"overlong slash", "ABC123_2024-09-05_134501\xc0\xaf_speed.log", std::nullopt},
        {"surrogate", "ABC123_2024-09-05_134501\xed\xa0\x80_speed.log", std::nullopt},
        {"full-width digit", "ABC123_2024-09-05_13450\xef\xbc\x91_speed.log", std::nullopt},
        {"23 characters in 24 bytes", "ABC123_2024-09-05_1345\xc3\xa9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseLogFileName(c.name);
        ASSERT_EQ(parsed.has_value(), c.ident.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->Ident, *c.ident);
            EXPECT_EQ(parsed->FileDate, (DateTime{2024, 9, 5, 13, 45, 1, 0}));
        }
    }
}

// The kind is read from the end of the name in any letter case; a bare "speed.log", a ".lo$"
// ending or a further extension gives no kind.
TEST(LogKindOfName, EndOfNameTellsTheKind)
{
    EXPECT_EQ(logKindOfName("ABC123_2024-09-05_134501_speed.log"), LogKind::Speed);
    EXPECT_EQ(logKindOfName("ABC123_2024-09-05_134501_SPEED.LOG"), LogKind::Speed);
    EXPECT_EQ(logKindOfName("ABC123_2024-09-05_134501_health.log"), LogKind::Health);
    EXPECT_EQ(logKindOfName("speed.log"), std::nullopt);
    EXPECT_EQ(logKindOfName("ABC123_speed.lo$"), std::nullopt);
    EXPECT_EQ(logKindOfName("ABC123_health.log.bak"), std::nullopt);
}
