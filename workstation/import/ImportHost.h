#pragma once
// What the log archive import needs of the main window that runs it, beyond the progress display
// (common/Progress.h): the import log, the map markers, the selection and the sign list. The
// import calls these on the thread that runs it; the window implements them and tests fake them.

#include <optional>
#include <string>

namespace velomet {

namespace logimport {

class ImportHost {
public:
    virtual ~ImportHost() = default;

    // Appends one line to the import log.
    virtual void AddLog(const std::string& line) = 0;

    // The map marker of a sign. The add and move operations look up the position's address and
    // wait for it; no address leaves the marker as it was (or makes none). An exception from them
    // counts as no address: the import goes on.
    virtual bool HasMarker(int deviceId) = 0;
    virtual void AddMarker(int deviceId, const std::string& name, float latitude, float longitude) = 0;
    virtual void MoveMarker(int deviceId, float latitude, float longitude) = 0;

    // Makes the sign the current one, as a user's choice of its row does.
    virtual void SelectDevice(int deviceId) = 0;
    // Re-reads the sign list. With an ID, the current row moves to that sign (like a user's choice of
    // that row); without one, the current sign stays current.
    virtual void ReloadDevices(std::optional<int> currentId) = 0;
};

} // namespace logimport

} // namespace velomet
