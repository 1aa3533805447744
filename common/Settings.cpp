/*
 * Finds the settings file and reads single values from it as INI text through QSettings. Each read
 * opens the file again, so a value changed on disk is seen at the next read. readSign reads the
 * "Sign" group key by key and falls back to the struct's own defaults.
 */
#include "common/Settings.h"

#include "common/QtText.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>

namespace settings {

namespace {

// QSettings addresses a key inside a group as "group/key", for example "Sign/CommandPort".
QString keyPath(const std::string& group, const std::string& key) { return qs(group) + '/' + qs(key); }

std::uint16_t portOr(std::int64_t value, std::uint16_t def)
{
    // 40020 is kept, while 0, -1 and 70000 all give def.
    return (value >= 1 && value <= 65535) ? static_cast<std::uint16_t>(value) : def;
}

} // namespace

std::string filePath()
{
    // A non-empty environment value wins over everything else; a set but empty one counts as
    // unset.
    if (const char* env = std::getenv("VELOMET_SETTINGS"); env && *env)
        return env;
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored and HOME's ".config" is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return base + "/Tavrik Services/Velomet2024.conf";
}

std::string readString(const std::string& group, const std::string& key, const std::string& def)
{
    QSettings s(qs(filePath()), QSettings::IniFormat);
    const QVariant v = s.value(keyPath(group, key));
    // An absent key gives an invalid QVariant and so the default; a key present with no value
    // gives "" and not the default.
    return v.isValid() ? v.toString().toStdString() : def;
}

std::int64_t readInt(const std::string& group, const std::string& key, std::int64_t def)
{
    QSettings s(qs(filePath()), QSettings::IniFormat);
    const QVariant v = s.value(keyPath(group, key));
    if (!v.isValid())
        return def;
    bool ok = false;
    // The value is parsed as trimmed text: " 8080 " gives 8080, while "80x" fails and gives def.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : def;
}

std::string subnetPrefixOf(const std::string& address)
{
    std::size_t pos = 0;
    for (int dots = 0; dots < 3; ++dots) {
        pos = address.find('.', pos);
        // With fewer than three dots the whole address is kept: "10.0" gives "10.0.".
        if (pos == std::string::npos)
            return address + ".";
        ++pos;
    }
    return address.substr(0, pos);
}

std::string SignSettings::SubnetPrefix() const { return subnetPrefixOf(AccessPointAddress); }

SignSettings readSign()
{
    // d supplies the defaults, both for a missing key and for portOr's fallback.
    SignSettings d;
    SignSettings r;
    r.AccessPointAddress = readString("Sign", "AccessPointAddress", d.AccessPointAddress);
    r.CommandPort = portOr(readInt("Sign", "CommandPort", d.CommandPort), d.CommandPort);
    r.HttpPort = portOr(readInt("Sign", "HttpPort", d.HttpPort), d.HttpPort);
    return r;
}

} // namespace settings
