/*
 * Decisions for the main window with no I/O of their own: where the transfer tool starts from,
 * when a sign's coordinates give a map centre, whether the list's current row switches the current
 * sign, and how start-up failures join into one message.
 */
#include "workstation/rules/WorkstationRules.h"

#include <cmath>

namespace velomet {

std::optional<ProgramStart> WavecartStart(const std::string& appDir, int language)
{
    if (appDir.empty() || appDir.front() != '/')
        return std::nullopt;
    ProgramStart start;
    start.program = appDir;
    // A slash is added only when missing, so "/opt/app" and "/opt/app/" both give
    // "/opt/app/Wavecart"; with language 2 the argument is "/L:2".
    if (start.program.back() != '/')
        start.program += '/';
    start.program += kWavecartFileName;
    start.arguments.push_back("/L:" + std::to_string(language));
    return start;
}

std::optional<MapCentre> SignCentre(std::optional<float> latitude, std::optional<float> longitude)
{
    constexpr double threshold = 1e-12;
    if (!latitude || !longitude)
        return std::nullopt;
    const double lat = *latitude;
    const double lon = *longitude;
    // A coordinate of exactly 0 also counts as absent: latitude 0.0 with longitude 13.4 gives no
    // centre.
    if (std::fabs(lat) <= threshold || std::fabs(lon) <= threshold)
        return std::nullopt;
    return MapCentre{lat, lon};
}

SelectionChange DecideSelectionChange(const DeviceListState& list, int curRadarId)
{
    SelectionChange result;
    if (!list.open || list.currentId == curRadarId)
        return result;
    result.changed = true;
    result.currentId = list.currentId;
    result.centre = SignCentre(list.latitude, list.longitude);
    return result;
}

std::string StartupMessage(const std::vector<std::string>& createErrors, const std::string& databaseError,
                           const std::string& databaseNotOpened)
{
    // Order is databaseNotOpened, each create error, then databaseError, and empty texts are
    // skipped so no blank paragraph appears: {"A"}, "B", "N" gives "N\n\nA\n\nB".
    std::vector<std::string> paragraphs;
    if (!databaseError.empty())
        paragraphs.push_back(databaseNotOpened);
    for (const std::string& e : createErrors)
        paragraphs.push_back(e);
    if (!databaseError.empty())
        paragraphs.push_back(databaseError);
    std::string text;
    for (const std::string& p : paragraphs) {
        if (p.empty())
            continue;
        if (!text.empty())
            text += "\n\n";
        text += p;
    }
    return text;
}

} // namespace velomet
