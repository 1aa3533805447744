#pragma once
// Socket helpers shared by the fake sign's command and web servers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fakesign::detail {

// A listening socket on address:port (port 0 picks one; the chosen port is written back).
// -1 with errno set on failure.
int openListener(const std::string& address, std::uint16_t& port);
// Writes every byte without SIGPIPE; false when the peer is gone.
bool sendAll(int fd, const std::uint8_t* p, std::size_t n);

} // namespace fakesign::detail
