#pragma once
// Frames of the sign's command protocol: request building, reply checks and the 64-byte
// text field. Plain functions over bytes; no I/O.

#include "sign/Kes40Struct.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr std::uint8_t FRAME_ACK = 0x01; // offset 2 of an acknowledgement reply

namespace frames {

constexpr std::size_t TextFieldSize = 64;
constexpr std::size_t ShortRequestSize = 4;
constexpr std::size_t TextRequestSize = TextFieldSize + 3;
constexpr std::size_t ConfigRequestSize = TDisplayConfig::Size + 3;
constexpr std::size_t AckReplySize = 4;

using TextField = std::array<std::uint8_t, TextFieldSize>;

// The program's text (UTF-8) as a Latin-1 text field. Refused (nullopt) when the text is
// longer than 64 bytes in Latin-1, holds a zero byte, a character outside Latin-1, or is not
// valid UTF-8: a cut or altered text could name another file on the sign.
std::optional<TextField> encodeTextField(const std::string& text);
// The text of a field: up to its first zero byte, at most 64 characters, Latin-1 to UTF-8.
std::string decodeTextField(const std::uint8_t* field);

std::vector<std::uint8_t> shortRequest(std::uint8_t cmd);
std::vector<std::uint8_t> textRequest(std::uint8_t cmd, const TextField& field);
std::vector<std::uint8_t> configRequest(const TDisplayConfig& dc);

// Data reply length for a payload of the given size.
constexpr std::size_t dataReplySize(std::size_t payload) { return payload + 3; }

// The checks of a reply of the right length, in order: start byte, echoed command code,
// FRAME_ACK at offset 2 (acknowledgement replies only), end byte.
bool replyValid(const std::vector<std::uint8_t>& reply, std::uint8_t cmd, bool isAck);

} // namespace frames
