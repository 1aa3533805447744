/*
 * Builds and checks the byte frames of the sign's command protocol and converts between UTF-8 text
 * and the fixed 64-byte Latin-1 field. Each request starts with FRAME_STX and the command code and
 * ends with FRAME_ETX; replyValid checks the same framing.
 */
#include "sign/CommFrames.h"

namespace frames {

std::optional<TextField> encodeTextField(const std::string& text)
{
    // Zero-initialised, so a shorter text leaves the rest of the field as zero padding.
    TextField field{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned cp = 0;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Example: "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Two-byte forms above 0xFF are
            // refused just below.
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (cp < 0x80)
                return std::nullopt; // overlong form
            i += 2;
        } else {
            return std::nullopt; // invalid UTF-8, or a character beyond Latin-1
        }
        // A 65th character finds out equal to 64 and refuses the whole text rather than cutting
        // it.
        if (cp == 0 || cp > 0xFF || out == TextFieldSize)
            return std::nullopt;
        field[out++] = static_cast<std::uint8_t>(cp);
    }
    return field;
}

std::string decodeTextField(const std::uint8_t* field)
{
    std::string text;
    for (std::size_t i = 0; i < TextFieldSize && field[i] != 0; ++i) {
        const std::uint8_t b = field[i];
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            // Example: 0xE9 becomes C3 A9, the inverse of encodeTextField.
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

std::vector<std::uint8_t> shortRequest(std::uint8_t cmd) { return {FRAME_STX, cmd, 0x00, FRAME_ETX}; }

std::vector<std::uint8_t> textRequest(std::uint8_t cmd, const TextField& field)
{
    std::vector<std::uint8_t> f(TextRequestSize, 0);
    f[0] = FRAME_STX;
    f[1] = cmd;
    std::copy(field.begin(), field.end(), f.begin() + 2);
    // Layout: STX, command, 64 field bytes at offsets 2 to 65, ETX at offset 66.
    f[TextRequestSize - 1] = FRAME_ETX;
    return f;
}

std::vector<std::uint8_t> configRequest(const TDisplayConfig& dc)
{
    std::vector<std::uint8_t> f(ConfigRequestSize, 0);
    f[0] = FRAME_STX;
    f[1] = CMD_SET_DISPLAY_CONFIG;
    dc.encode(f.data() + 2);
    f[ConfigRequestSize - 1] = FRAME_ETX;
    return f;
}

bool replyValid(const std::vector<std::uint8_t>& reply, std::uint8_t cmd, bool isAck)
{
    if (reply.size() < AckReplySize)
        return false;
    if (reply[0] != FRAME_STX)
        return false;
    if (reply[1] != cmd)
        return false;
    if (isAck && reply[2] != FRAME_ACK)
        return false;
    // The end byte is taken from the last element, so it is found at whatever length the reply was
    // read with.
    return reply.back() == FRAME_ETX;
}

} // namespace frames
