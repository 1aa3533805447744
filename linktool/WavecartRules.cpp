/*
 * The main window's rules: the language chosen from the command line and the locale, the texts
 * shown for the sign's values, which actions are enabled, and whether a local address lies on the
 * sign's network. GetUserLocaleName and GetLocalAddresses read the environment and the system to
 * feed these rules. No function keeps state between calls.
 */
#include "linktool/WavecartRules.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace wavecart {

namespace {

// Decimal digits with an optional sign; anything else is not a number.
std::optional<long long> parseInteger(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // At most 18 digits, so value * 10 + digit stays within long long; an empty number, as in
    // "/L:" or "/L:-", is rejected.
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

int chooseLanguage(const std::vector<std::string>& args, const std::string& localeName)
{
    // Every "/L:" argument is read in turn, and the last one that decides wins. "/L:2" gives 2 and
    // "/L:7" changes nothing. A non-number such as "/L:x" gives 2 only under a locale starting
    // with "fr".
    int language = 1;
    for (const std::string& arg : args) {
        if (arg.rfind("/L:", 0) != 0)
            continue;
        if (const auto n = parseInteger(arg.substr(3))) {
            if (*n == 1 || *n == 2)
                language = static_cast<int>(*n);
        } else if (localeName.rfind("fr", 0) == 0) {
            language = 2;
        }
    }
    return language;
}

std::string GetUserLocaleName()
{
    // The first of these variables that is set and non-empty decides: LANG=fr_FR.UTF-8 gives
    // "fr-FR", while the C or POSIX locale gives an empty name.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value)
            continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@")); // drop the code set and modifier
        if (name == "C" || name == "POSIX")
            return "";
        for (char& c : name)
            if (c == '_')
                c = '-';
        return name.substr(0, 50);
    }
    return "";
}

std::string connectedText(const std::string& connectedToText, const std::string& serialNumber)
{
    return connectedToText + serialNumber;
}

std::string clockText(std::int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string statusWordText(std::uint16_t status)
{
    char buf[8];
    // Four upper-case hex digits, zero-padded: 0x1A3 gives "01A3".
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(status));
    return buf;
}

std::string revisionText(std::uint32_t revision) { return std::to_string(revision); }

std::string batteryText(std::uint16_t millivolts, const std::string& decimalSeparator)
{
    // Rounded to the nearest hundredth of a volt: 12345 mV gives 1235 centivolts, shown as "12",
    // the separator, then "35V".
    const unsigned centivolts = (static_cast<unsigned>(millivolts) + 5) / 10;
    char frac[4];
    std::snprintf(frac, sizeof frac, "%02u", centivolts % 100);
    return std::to_string(centivolts / 100) + decimalSeparator + frac + "V";
}

ActionStates actionStates(bool operationRunning, bool apAvailable)
{
    const bool idle = !operationRunning;
    const bool sign = idle && apAvailable;
    // The first three actions need the access point and no running operation; the last two need
    // only no running operation.
    return ActionStates{sign, sign, sign, idle, idle};
}

bool onSignSubnet(const std::string& address, const std::string& subnetPrefix)
{
    return !subnetPrefix.empty() && address.rfind(subnetPrefix, 0) == 0;
}

std::vector<std::string> GetLocalAddresses()
{
    std::vector<std::string> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        // Entries with no address, and families other than IPv4 and IPv6, are skipped.
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        else if (a->ifa_addr->sa_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        list.emplace_back(text);
    }
    ::freeifaddrs(all);
    return list;
}

} // namespace wavecart
