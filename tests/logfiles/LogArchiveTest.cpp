/*
 * Checks logarchive's naming rules: archive names built from a serial number and a time, numbered
 * and current file names per log kind, which serial numbers may go into a name, and member names
 * read from the head bytes of a log.
 */
#include "sign/LogArchive.h"

#include "tests/logfiles/HexBytes.h"

#include <gtest/gtest.h>

#include <string>

using logfiles::LogKind;

TEST(LogArchiveNames, ArchiveNameIsFixedPatternWithSuffixWhenTaken)
{
    const DateTime t{2024, 9, 5, 13, 45, 1, 0};
    // The name is serial, date, six-digit time and ".ziplogs"; an empty serial still leaves the
    // leading underscore.
    EXPECT_EQ(logarchive::archiveName("ABC123", t), "ABC123_2024-09-05_134501.ziplogs");
    EXPECT_EQ(logarchive::archiveName("", t), "_2024-09-05_134501.ziplogs");
    // A third argument is written as "-2" before the suffix, for a name that is already taken.
    EXPECT_EQ(logarchive::archiveName("ABC123", t, 2), "ABC123_2024-09-05_134501-2.ziplogs");
    // Years are zero-padded to four digits, so 987 gives 0987.
    EXPECT_EQ(logarchive::archiveName("ABC123", DateTime{987, 1, 2, 3, 4, 5, 0}), "ABC123_0987-01-02_030405.ziplogs");
    EXPECT_EQ(logarchive::numberedFileName(LogKind::Speed, 5), "speed05.log");
    EXPECT_EQ(logarchive::numberedFileName(LogKind::Health, 32), "health32.log");
}

TEST(LogArchiveNames, SerialNumberMustBeASafeNamePart)
{
    struct Case {
        std::string sn;
        bool ok;
    };
    // The cases accept an empty serial or up to 64 of letters, digits, '-' and '_'; a 65th
    // character, slash, backslash, space, dot, embedded NUL or non-ASCII byte is refused.
    const Case cases[] = {
        {"", true},           {"ABC123", true},         {"a-b_C9", true},          {std::string(64, 'x'), true},
        {std::string(65, 'x'), false}, {"../etc", false}, {"AB/C", false},         {"AB C", false},
        {"AB.C", false},      {"AB\\C", false},         {std::string("AB\0C", 4), false}, {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logarchive::isAcceptableSerialNumber(c.sn), c.ok) << c.sn;
}

TEST(LogArchiveNames, MemberNameFromTheHeaderAndFirstTimeStamp)
{
    for (const LogKind kind : {LogKind::Speed, LogKind::Health}) {
        // The head is a header-sized run of 0x5A followed by the seven-byte time stamp, exactly
        // the length memberName needs.
        std::string head(logfiles::headerSize(kind), '\x5A');
        for (const std::uint8_t b : hexBytes("E8 07 09 05 0D 2D 01"))
            head.push_back(static_cast<char>(b));
        ASSERT_EQ(head.size(), logarchive::memberNameHeadLength(kind));

        EXPECT_EQ(logarchive::memberName("ABC123", kind, head),
                  kind == LogKind::Speed ? "ABC123_2024-09-05_134501_speed.log" : "ABC123_2024-09-05_134501_health.log");
        // One byte short of that length gives no name.
        EXPECT_EQ(logarchive::memberName("ABC123", kind, std::string_view(head).substr(0, head.size() - 1)),
                  std::nullopt);
    }
    // The file still being written has a ".lo$" ending.
    EXPECT_EQ(logarchive::currentFileName(LogKind::Speed), "speed.lo$");
    EXPECT_EQ(logarchive::currentFileName(LogKind::Health), "health.lo$");
}
