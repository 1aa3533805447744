#pragma once
// Plain rules of the workstation's main window: the start of the transfer tool and what a change of
// the current sign does.

#include <optional>
#include <string>
#include <vector>

namespace velomet {

// A program start without a shell: the program's absolute path and its arguments.
struct ProgramStart {
    std::string program;
    std::vector<std::string> arguments;
};

// File name of the transfer tool in the program's folder.
inline constexpr const char* kWavecartFileName = "Wavecart";

// The transfer tool in the program's own folder appDir, with the single argument "/L:" followed by
// the active interface language. None when appDir is not an absolute path: a bare name would be
// looked up in PATH.
std::optional<ProgramStart> WavecartStart(const std::string& appDir, int language);

// A map centre in degrees.
struct MapCentre {
    double latitude = 0;
    double longitude = 0;
};

// The map is centred on a sign only when both its coordinates are present (|v| > 1e-12); a NULL
// coordinate is absent.
std::optional<MapCentre> SignCentre(std::optional<float> latitude, std::optional<float> longitude);

// What the list of signs reports when its current row may have changed.
struct DeviceListState {
    bool open = false;
    int currentId = 0; // 0 on an open list without rows
    std::optional<float> latitude;
    std::optional<float> longitude;
};

// Decision of the selection change. When `changed`, the window makes currentId the current sign,
// discards what was computed for the previous one, recolours the markers and centres the map on
// `centre` when it is set.
struct SelectionChange {
    bool changed = false;
    int currentId = 0;
    std::optional<MapCentre> centre;
};

// Closed list: no change. Same ID as curRadarId: no change. Otherwise a change to the row's ID.
SelectionChange DecideSelectionChange(const DeviceListState& list, int curRadarId);

// The one message shown at start for the failures of the settings and database modules: nothing
// when all went well; the failures' own messages, one paragraph each; led by databaseNotOpened when
// the database could not be opened.
std::string StartupMessage(const std::vector<std::string>& createErrors, const std::string& databaseError,
                           const std::string& databaseNotOpened);

} // namespace velomet
