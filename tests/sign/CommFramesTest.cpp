/*
 * Checks the byte frames exchanged with the sign. Each request is a start byte 0x02, a command
 * code, a body and an end byte 0x03, and the tests fix the body layout for short, text and
 * configuration requests. Text fields are fixed 64-byte blocks: encodeTextField fills one from
 * UTF-8 text as zero-padded Latin-1, and decodeTextField reads it back. The cases trace both
 * directions, so every accepted text must round-trip. replyValid is checked one reply byte at a
 * time.
 */
#include "sign/CommFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CommFrames, ShortRequestIsFourBytes)
{
    EXPECT_EQ(frames::shortRequest(CMD_GET_SERIAL_NUMBER), (Bytes{0x02, 0x63, 0x00, 0x03}));
    EXPECT_EQ(frames::shortRequest(CMD_RESTART_ESP), (Bytes{0x02, 0x7D, 0x00, 0x03}));
}

TEST(CommFrames, TextFieldEncoding)
{
    struct Case {
        std::string text;
        bool accepted;
        std::size_t zeroFrom; // index of the first zero byte (64 = none)
    };
    // A 64-byte text fills the field with no terminator, so its zeroFrom of 64 leaves the zero
    // loop empty. Each two-byte UTF-8 letter takes one field byte, which is why 63 'a' plus é fits
    // and 64 'a' plus é does not.
    const Case cases[] = {
        {"", true, 0},
        {"speed.lo$", true, 9},
        {std::string(63, 'a'), true, 63},
        {std::string(64, 'a'), true, 64},
        {std::string(65, 'a'), false, 0},
        {std::string("a\0b", 3), false, 0},  // a zero byte would cut the text on the sign
        {"\xC3\xA9t\xC3\xA9", true, 3},       // "été": three Latin-1 bytes
        {std::string(63, 'a') + "\xC3\xA9", true, 64},
        {std::string(64, 'a') + "\xC3\xA9", false, 0},
        {"\xE2\x82\xAC", false, 0},           // the euro sign is not Latin-1
        {"\xC3", false, 0},                   // truncated UTF-8
        {"\xC0\x80", false, 0},               // overlong zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << " bytes");
        const auto field = frames::encodeTextField(c.text);
        ASSERT_EQ(field.has_value(), c.accepted);
        if (!field)
            continue;
        for (std::size_t i = c.zeroFrom; i < 64; ++i)
            EXPECT_EQ((*field)[i], 0) << i;
        // Confirms the zero run starts exactly at zeroFrom, because the byte before it must still
        // be text; this is skipped for the empty text, whose index 0 is already zero.
        if (c.zeroFrom > 0) {
            EXPECT_NE((*field)[c.zeroFrom - 1], 0);
        }
        // Decoding turns Latin-1 back into UTF-8, so the three field bytes of "été" come back as
        // the five original bytes.
        EXPECT_EQ(frames::decodeTextField(field->data()), c.text);
    }
}

TEST(CommFrames, TextFieldDecodingStopsAtZeroOrAfterSixtyFourBytes)
{
    Bytes field(70, 'x'); // bytes past the field must never be read into the text
    // With no zero in the first 64 bytes, decoding stops at the field end and returns exactly 64
    // characters.
    EXPECT_EQ(frames::decodeTextField(field.data()), std::string(64, 'x'));
    field[0] = 0;
    EXPECT_EQ(frames::decodeTextField(field.data()), "");
    field = Bytes(64, 0);
    field[0] = 'A';
    field[1] = 0xE9; // Latin-1 e acute
    field[3] = 'Z';  // after the terminator
    // Decoding ends at the zero at index 2, so 'Z' is ignored, and the single byte 0xE9 becomes a
    // two-byte UTF-8 sequence.
    EXPECT_EQ(frames::decodeTextField(field.data()), "A\xC3\xA9");
}

TEST(CommFrames, TextRequestPutsTheFieldBetweenTheFrameBytes)
{
    const Bytes full = frames::textRequest(CMD_DELETE_REMOTE_FILE, *frames::encodeTextField(std::string(64, 'F')));
    // 1 start byte + 1 command byte + 64 field bytes + 1 end byte = 67, so the field occupies
    // indices 2 through 65.
    ASSERT_EQ(full.size(), 67u);
    EXPECT_EQ(full[0], 0x02);
    EXPECT_EQ(full[1], 0x74);
    EXPECT_EQ(full[2], 'F');
    EXPECT_EQ(full[65], 'F');
    EXPECT_EQ(full[66], 0x03);

    const Bytes empty = frames::textRequest(CMD_SET_TZ_DATA, *frames::encodeTextField(""));
    EXPECT_EQ(Bytes(empty.begin() + 2, empty.end() - 1), Bytes(64, 0));
    EXPECT_EQ(empty.back(), 0x03);
}

TEST(CommFrames, ConfigRequestCarriesTheRecordAsItIs)
{
    TDisplayConfig dc;
    SetDefaultDisplayConfig(dc);
    const Bytes f = frames::configRequest(dc);
    // Two leading frame bytes, the 27-byte record and one end byte give 30.
    ASSERT_EQ(f.size(), 30u);
    EXPECT_EQ(f[0], 0x02);
    EXPECT_EQ(f[1], 0x64);
    const auto body = dc.bytes();
    EXPECT_EQ(Bytes(f.begin() + 2, f.end() - 1), Bytes(body.begin(), body.end()));
    EXPECT_EQ(f[29], 0x03);
}

TEST(CommFrames, ReplyChecks)
{
    struct Case {
        Bytes reply;
        bool isAck;
        bool valid;
    };
    // Each failing case changes one byte of the valid acknowledgement, so each check in replyValid
    // is exercised on its own; the third byte is checked only when isAck is true.
    const Case cases[] = {
        {{0x02, 0x7D, 0x01, 0x03}, true, true},
        {{0x03, 0x7D, 0x01, 0x03}, true, false}, // start byte
        {{0x02, 0x63, 0x01, 0x03}, true, false}, // another command's code
        {{0x02, 0x7D, 0x00, 0x03}, true, false}, // no FRAME_ACK
        {{0x02, 0x7D, 0x01, 0x02}, true, false}, // end byte
        {{0x02, 0x7D, 0x00, 0x03}, false, true}, // data replies carry no FRAME_ACK
    };
    for (const Case& c : cases)
        EXPECT_EQ(frames::replyValid(c.reply, CMD_RESTART_ESP, c.isAck), c.valid);
}

} // namespace
