/*
 * Encodes and decodes the fixed-size records of the sign's speed and health logs, derives record
 * counts and file names from a file's size and first time stamp, parses such names back, and reads
 * a log file record by record. The size helpers work on a size alone. LogFileReader fixes its
 * record count once, from the size it sees when it opens the file, then hands out records in file
 * order through next(), which notices a file cut short since then. The static assertions tie the
 * record sizes to the byte offsets used inside each record.
 */
#include "sign/LogFiles.h"

#include "sign/ByteOrder.h"

#include "common/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

// Both records begin with an encoded TAtTime; with a Size of 13, the time stamp takes 7 bytes,
// which is why every field after it starts at offset 7.
static_assert(TSpeedLogRecord::Size == TAtTime::Size + 6);
// Ties the offsets below to the size: 7 time-stamp bytes, three two-byte words at offsets 7, 9 and
// 11, and the sensor data from 13 to the end, 16 bytes for a Size of 29.
static_assert(THealthLogRecord::Size == TAtTime::Size + 2 + 2 + 2 + TAtSensorData::Size);

void TSpeedLogRecord::encode(std::uint8_t* p) const
{
    RecTime.encode(p);
    p[7] = RecSpeedLimit;
    p[8] = RecSpeedMin;
    p[9] = RecSpeedMax;
    p[10] = RecSpeedAvg;
    // The trend is signed; the cast stores it as one byte and decode casts it back, so -3 is
    // stored as 253 and read back as -3.
    p[11] = static_cast<std::uint8_t>(RecSpeedTrend);
    p[12] = RecDirection;
}

TSpeedLogRecord TSpeedLogRecord::decode(const std::uint8_t* p)
{
    TSpeedLogRecord r;
    r.RecTime = TAtTime::decode(p);
    r.RecSpeedLimit = p[7];
    r.RecSpeedMin = p[8];
    r.RecSpeedMax = p[9];
    r.RecSpeedAvg = p[10];
    r.RecSpeedTrend = static_cast<std::int8_t>(p[11]);
    r.RecDirection = p[12];
    return r;
}

void THealthLogRecord::encode(std::uint8_t* p) const
{
    RecTime.encode(p);
    // Each two-byte word is written through le::putU16 and read back by le::getU16 in decode, so
    // both sides use the same byte order.
    le::putU16(p + 7, RecOpAlarms);
    le::putU16(p + 9, RecHwAlarms);
    le::putU16(p + 11, RecDisplayCnt);
    RecSensorData.encode(p + 13);
}

THealthLogRecord THealthLogRecord::decode(const std::uint8_t* p)
{
    THealthLogRecord r;
    r.RecTime = TAtTime::decode(p);
    r.RecOpAlarms = le::getU16(p + 7);
    r.RecHwAlarms = le::getU16(p + 9);
    r.RecDisplayCnt = le::getU16(p + 11);
    r.RecSensorData = TAtSensorData::decode(p + 13);
    return r;
}

namespace logfiles {

std::uint64_t recordCount(std::uint64_t fileSize, LogKind kind)
{
    const std::uint64_t h = headerSize(kind);
    // Example with a header of h bytes and 13-byte speed records: a file of h + 30 bytes holds 30
    // / 13 = 2 records, and trailingBytes gives the 4 bytes left over. Testing the size before
    // subtracting keeps a file shorter than its header from wrapping to a huge unsigned count.
    return fileSize <= h ? 0 : (fileSize - h) / recordSize(kind);
}

std::uint64_t trailingBytes(std::uint64_t fileSize, LogKind kind)
{
    const std::uint64_t h = headerSize(kind);
    return fileSize <= h ? 0 : (fileSize - h) % recordSize(kind);
}

bool isValidTimeStamp(const TAtTime& t)
{
    // Milliseconds are passed as 0 because the stamp carries whole seconds only.
    return DateTime::isValidDate(t.Year, t.Month, t.Day) && DateTime::isValidTime(t.Hour, t.Minutes, t.Seconds, 0);
}

std::optional<DateTime> timeStampToDateTime(const TAtTime& t)
{
    return DateTime::make(t.Year, t.Month, t.Day, t.Hour, t.Minutes, t.Seconds, 0);
}

std::optional<TAtTime> firstTimeStamp(const std::uint8_t* data, std::size_t size, LogKind kind)
{
    // Needs the whole header plus the first record's time stamp; a null pointer or anything
    // shorter yields nullopt instead of a read past the buffer.
    if (data == nullptr || size < firstTimeStampEnd(kind))
        return std::nullopt;
    return TAtTime::decode(data + headerSize(kind));
}

std::string logFileName(const std::string& serialNumber, const TAtTime& t, LogKind kind)
{
    // Widest case: 5 digits of year and 3 of every byte field.
    char stamp[64];
    // Precision 4.4 and 2.2 pad with zeros to at least that many digits and never cut a longer
    // value: Year 7 gives 0007 and Hour 9 gives 09, while a Month of 123 stays 123. The 64-byte
    // buffer is wider than the longest result.
    std::snprintf(stamp, sizeof stamp, "%4.4u-%2.2u-%2.2u_%2.2u%2.2u%2.2u", static_cast<unsigned>(t.Year),
                  static_cast<unsigned>(t.Month), static_cast<unsigned>(t.Day), static_cast<unsigned>(t.Hour),
                  static_cast<unsigned>(t.Minutes), static_cast<unsigned>(t.Seconds));
    return serialNumber + "_" + stamp + (kind == LogKind::Speed ? "_speed.log" : "_health.log");
}

namespace {

// Only the name's ASCII capitals are folded to lower case, so the suffix must already be given in
// lower case.
bool endsWithNoCase(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// A field of the name read as a whole decimal number; nullopt unless every character is a digit.
// `at` holds the byte offset of each character (utf8::characterOffsets); positions count from 1.
std::optional<int> numberAt(const std::string& name, const std::vector<std::size_t>& at, std::size_t pos1,
                            std::size_t len)
{
    int v = 0;
    // pos1 counts from 1, so character pos1 starts at at[pos1 - 1]. at[i + 1] gives where the next
    // character starts, and a gap other than 1 marks a multi-byte character, which is refused like
    // any non-digit.
    for (std::size_t i = pos1 - 1; i < pos1 - 1 + len; ++i) {
        const char c = name[at[i]];
        if (at[i + 1] - at[i] != 1 || c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

std::optional<LogKind> logKindOfName(const std::string& bareName)
{
    if (endsWithNoCase(bareName, "_speed.log"))
        return LogKind::Speed;
    if (endsWithNoCase(bareName, "_health.log"))
        return LogKind::Health;
    return std::nullopt;
}

std::optional<ParsedLogFileName> parseLogFileName(const std::string& bareName)
{
    const auto at = utf8::characterOffsets(bareName);
    // The check treats the offset count minus one as the number of characters; 24 characters reach
    // the last seconds digit at position 24, the highest position read below.
    if (!at || at->size() - 1 < 24)
        return std::nullopt;
    // The positions follow the layout logFileName writes: six identifier characters, a separator,
    // the year at 8 to 11, month at 13 to 14, day at 16 to 17, then hour, minute and second at 19,
    // 21 and 23. Separator positions are skipped, not checked.
    const auto year = numberAt(bareName, *at, 8, 4);
    const auto month = numberAt(bareName, *at, 13, 2);
    const auto day = numberAt(bareName, *at, 16, 2);
    const auto hour = numberAt(bareName, *at, 19, 2);
    const auto minute = numberAt(bareName, *at, 21, 2);
    const auto second = numberAt(bareName, *at, 23, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const auto date = DateTime::make(*year, *month, *day, *hour, *minute, *second, 0);
    if (!date)
        return std::nullopt;
    // (*at)[6] is the byte offset of the seventh character, so the substring is exactly the first
    // six characters, however many bytes they take.
    return ParsedLogFileName{bareName.substr(0, (*at)[6]), *date};
}

// ---- Reader ---------------------------------------------------------------------------------

template <class Header, class Record> LogFileReader<Header, Record>::LogFileReader(const std::string& path) : path_(path)
{
    using Cause = LogFileError::Cause;
    std::error_code ec;
    // The status check comes first, so a directory or other non-regular path fails with its own
    // message instead of being opened as a stream.
    const auto status = std::filesystem::status(path, ec);
    if (ec)
        throw LogFileError(Cause::Open, "cannot open log file " + path + ": " + ec.message());
    if (!std::filesystem::is_regular_file(status))
        throw LogFileError(Cause::Open, "cannot open log file " + path + ": not a regular file");
    in_.open(path, std::ios::binary);
    if (!in_)
        throw LogFileError(Cause::Open, "cannot open log file " + path + ": " + std::strerror(errno));
    // The size is taken by seeking to the end and back. It fixes count_ for the life of the
    // reader, so bytes appended later are never read.
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    in_.seekg(0, std::ios::beg);
    if (end < 0 || !in_)
        throw LogFileError(Cause::Open, "cannot read the size of log file " + path);
    size_ = static_cast<std::uint64_t>(end);
    if (size_ < Header::Size)
        throw LogFileError(Cause::Short, "log file " + path + " is too small: " + std::to_string(size_) +
                                             " bytes, its header needs " + std::to_string(Header::Size));
    std::uint8_t buf[Header::Size];
    // A failed read counts as Read only when the stream reports a hard error; otherwise the file
    // shrank between the size check and the read, which counts as Short.
    if (!in_.read(reinterpret_cast<char*>(buf), sizeof buf))
        throw LogFileError(in_.bad() ? Cause::Read : Cause::Short, "cannot read the header of log file " + path);
    header_ = Header::decode(buf);
    // Integer division drops a partial record at the end; those bytes are what trailingBytes
    // reports.
    count_ = (size_ - Header::Size) / Record::Size;
}

template <class Header, class Record> bool LogFileReader<Header, Record>::next(Record& record)
{
    if (read_ >= count_)
        return false;
    std::uint8_t buf[Record::Size];
    in_.read(reinterpret_cast<char*>(buf), sizeof buf);
    // bad() is tested before gcount because a hard error and a short read both fail the stream. A
    // short count here means the file was cut after the constructor measured it.
    if (in_.bad())
        throw LogFileError(LogFileError::Cause::Read, "cannot read record " + std::to_string(read_ + 1) + " of log file " + path_);
    if (in_.gcount() != static_cast<std::streamsize>(sizeof buf))
        throw LogFileError(LogFileError::Cause::Short, "log file " + path_ + " ends inside record " +
                                                           std::to_string(read_ + 1) + " of " + std::to_string(count_) +
                                                           ": it was cut after it was opened");
    record = Record::decode(buf);
    ++read_;
    return true;
}

// Explicit instantiations for the two log kinds. The header declares them extern, so other files
// use these definitions without the template bodies.
template class LogFileReader<TSpeedLogHeader, TSpeedLogRecord>;
template class LogFileReader<THealthLogHeader, THealthLogRecord>;

} // namespace logfiles
