#pragma once
// Rules of the transfer tool's window that need no screen: the interface language from the
// command line, the status texts, the enabling of the actions and the local-address test.

#include <cstdint>
#include <string>
#include <vector>

namespace wavecart {

// The language that the "/L:" arguments select, starting from English (1). Each argument that
// begins with "/L:" is applied in turn: a number 1 or 2 becomes the language, another number
// changes nothing, and a value that is not a number selects French (2) when localeName begins
// with "fr" and otherwise changes nothing.
int chooseLanguage(const std::vector<std::string>& args, const std::string& localeName);

// The user's locale name in the form "fr-FR" (from LC_ALL, LC_MESSAGES or LANG), at most 50
// characters; "" when none is set.
std::string GetUserLocaleName();

// "Connected to: KES" + serial number, the prefix being the translated text.
std::string connectedText(const std::string& connectedToText, const std::string& serialNumber);

// The sign's clock (Unix time) in the PC's local time zone: "YYYY-MM-DD HH:NN:SS".
std::string clockText(std::int64_t unixTime);

// A status word as four upper-case hexadecimal digits.
std::string statusWordText(std::uint16_t status);

// A revision as an unsigned decimal.
std::string revisionText(std::uint32_t revision);

// Millivolts as volts with two decimals (rounded half up), the given decimal separator and "V".
std::string batteryText(std::uint16_t millivolts, const std::string& decimalSeparator);

struct ActionStates {
    bool getDataFiles;
    bool editParameters;
    bool restart;
    bool exit;
    bool refresh;
};
ActionStates actionStates(bool operationRunning, bool apAvailable);

// True when the address text begins with the sign's subnet prefix.
bool onSignSubnet(const std::string& address, const std::string& subnetPrefix);

// The PC's local IP addresses as text, in the order the system lists them.
std::vector<std::string> GetLocalAddresses();

} // namespace wavecart
