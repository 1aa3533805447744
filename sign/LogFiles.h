#pragma once
// The sign's speed and health log files: records, record count, time stamps, the names given to
// downloaded files, and a reader that walks a file's records one at a time.
//
// A log file is one header (TSpeedLogHeader or THealthLogHeader, see Kes40Struct.h) followed by
// records of a fixed size; bytes behind the last whole record are ignored. The count fields of
// the headers are never trusted: the file size decides.

#include "common/DateTime.h"
#include "sign/Kes40Struct.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

// One vehicle reading of a speed log.
struct TSpeedLogRecord {
    static constexpr std::size_t Size = 13;
    TAtTime RecTime;
    std::uint8_t RecSpeedLimit = 0;
    std::uint8_t RecSpeedMin = 0;
    std::uint8_t RecSpeedMax = 0;
    std::uint8_t RecSpeedAvg = 0;
    std::int8_t RecSpeedTrend = 0;
    std::uint8_t RecDirection = 0; // 'A' approaching, 'R' receding; anything else is neither

    void encode(std::uint8_t* p) const;
    static TSpeedLogRecord decode(const std::uint8_t* p);
    bool operator==(const TSpeedLogRecord&) const = default;
};

// One health sample of a health log. Not a TAtHealth: it carries two alarm words.
struct THealthLogRecord {
    static constexpr std::size_t Size = 29;
    TAtTime RecTime;
    std::uint16_t RecOpAlarms = 0;
    std::uint16_t RecHwAlarms = 0;
    std::uint16_t RecDisplayCnt = 0;
    TAtSensorData RecSensorData;

    void encode(std::uint8_t* p) const;
    static THealthLogRecord decode(const std::uint8_t* p);
    bool operator==(const THealthLogRecord&) const = default;
};

namespace logfiles {

enum class LogKind { Speed, Health };

// Every choice by the kind of log is a switch without a default, so that the compiler names each
// one that a new kind leaves out.
constexpr std::size_t headerSize(LogKind k)
{
    switch (k) {
    case LogKind::Speed:
        return TSpeedLogHeader::Size;
    case LogKind::Health:
        return THealthLogHeader::Size;
    }
    throw std::invalid_argument("unknown kind of log");
}
constexpr std::size_t recordSize(LogKind k)
{
    switch (k) {
    case LogKind::Speed:
        return TSpeedLogRecord::Size;
    case LogKind::Health:
        return THealthLogRecord::Size;
    }
    throw std::invalid_argument("unknown kind of log");
}
// Bytes that hold the header and the time stamp of the first record.
constexpr std::size_t firstTimeStampEnd(LogKind k) { return headerSize(k) + TAtTime::Size; }

// Whole records in a file of the given size; 0 for a file no longer than its header.
std::uint64_t recordCount(std::uint64_t fileSize, LogKind kind);
// Bytes behind the last whole record (0 for a consistent file or one no longer than its header).
std::uint64_t trailingBytes(std::uint64_t fileSize, LogKind kind);

// A time stamp is valid when it names a real date of the years 1 to 9999 and a time of day
// from 00:00:00 to 23:59:59.
bool isValidTimeStamp(const TAtTime& t);
// The time stamp as a date-time (0 milliseconds, no zone conversion); nullopt when invalid.
std::optional<DateTime> timeStampToDateTime(const TAtTime& t);

// The time stamp of the first record, read directly behind the header of the first
// firstTimeStampEnd(kind) bytes of a file; nullopt when fewer bytes are given.
std::optional<TAtTime> firstTimeStamp(const std::uint8_t* data, std::size_t size, LogKind kind);

// Name of a downloaded log file: serial number, "_", the time stamp as
// "yyyy-mm-dd_hhnnss" (each field zero-padded to 4 or 2 digits, never cut), "_speed.log" or
// "_health.log". The time stamp is written as it is, valid or not.
std::string logFileName(const std::string& serialNumber, const TAtTime& firstTime, LogKind kind);

// The kind told by the end of a name ("_speed.log" / "_health.log", letter case ignored).
std::optional<LogKind> logKindOfName(const std::string& bareName);

struct ParsedLogFileName {
    std::string Ident; // the first six characters: the sign's identifier
    DateTime FileDate; // the first record's time stamp
};
// Reads the identifier and the date-time back from a bare file name, counting positions in
// characters: the identifier is the first six characters (UTF-8). Fails (nullopt) when the name is
// not valid UTF-8 or shorter than 24 characters, a date or time field is not a decimal number, or
// the fields do not form a valid date-time. The separators and the end of the name are not looked at.
std::optional<ParsedLogFileName> parseLogFileName(const std::string& bareName);

// A log file that cannot be read as one: missing, shorter than its header, or shorter than its
// size promised when it was opened.
class LogFileError : public std::runtime_error {
public:
    enum class Cause {
        Open,  // the file cannot be opened or its size read
        Short, // the file ends before the header or a record: too small, or cut after it was opened
        Read,  // reading failed
    };
    LogFileError(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// Walks the records of one log file in file order without loading the whole file. The record
// count is fixed by the file size when the file is opened; bytes behind the last whole record
// are not read.
template <class Header, class Record> class LogFileReader {
public:
    // Opens the file and reads its header. Throws LogFileError when the file cannot be opened or
    // is shorter than its header.
    explicit LogFileReader(const std::string& path);

    const std::string& path() const { return path_; }
    const Header& header() const { return header_; }
    std::uint64_t fileSize() const { return size_; }
    std::uint64_t recordCount() const { return count_; }
    std::uint64_t trailingBytes() const { return size_ - Header::Size - count_ * Record::Size; }
    std::uint64_t recordsRead() const { return read_; }

    // The next record; false once every whole record was read. Throws LogFileError when the
    // file ends before the record (Short: it was cut after it was opened) or cannot be read (Read).
    bool next(Record& record);

private:
    std::string path_;
    std::ifstream in_;
    Header header_;
    std::uint64_t size_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t read_ = 0;
};

using SpeedLogReader = LogFileReader<TSpeedLogHeader, TSpeedLogRecord>;
using HealthLogReader = LogFileReader<THealthLogHeader, THealthLogRecord>;

extern template class LogFileReader<TSpeedLogHeader, TSpeedLogRecord>;
extern template class LogFileReader<THealthLogHeader, THealthLogRecord>;

} // namespace logfiles
