#pragma once
// Deployment settings shared by both programs: one INI file read through QSettings.
// The file is "Tavrik Services/Velomet2024.conf" in the user's configuration folder, or the
// file that the environment variable VELOMET_SETTINGS names.

#include <cstdint>
#include <string>

namespace settings {

// Path of the settings file in use.
std::string filePath();

// Typed reads of one key; the default is returned when the key is absent or unreadable.
std::string readString(const std::string& group, const std::string& key, const std::string& def);
std::int64_t readInt(const std::string& group, const std::string& key, std::int64_t def);

struct SignSettings {
    std::string AccessPointAddress = "192.168.4.1";
    std::uint16_t CommandPort = 40020;
    std::uint16_t HttpPort = 80;

    // First three numbers of the access-point address, each followed by "." ("192.168.4.").
    std::string SubnetPrefix() const;
};

// Group "Sign". A port outside 1..65535 falls back to its default.
SignSettings readSign();

// Prefix rule on its own: "a.b.c.d" gives "a.b.c."; an address with fewer than three dots
// gives the address itself followed by ".".
std::string subnetPrefixOf(const std::string& address);

} // namespace settings
