#pragma once
// What the log archive import needs of the window that runs it. The import calls these on the
// thread that runs it; the window implements them and tests fake them.
//
// The progress window and the processing of pending events have defaults that do nothing: the
// workstation's import command (workstation/ui/ImportCommand.h) supplies them itself around the
// main window's host, which implements the log, the markers, the selection and the sign list.

#include <cstdint>
#include <optional>
#include <string>

namespace logimport {

class ImportHost {
public:
    virtual ~ImportHost() = default;

    // The progress window of one pass: shown (not modal) before the pass's first file with the
    // pass's caption and that file's name, gone after its last file or when the pass fails.
    virtual void ProgressBegin(const std::string& caption, const std::string& fileName);
    // A new file: its name, and the number of whole records it holds (0 when none); the bar restarts at 0.
    virtual void ProgressFile(const std::string& fileName, std::int64_t maximum);
    // Records of the current file stored so far.
    virtual void ProgressStep(std::int64_t position);
    virtual void ProgressEnd() noexcept;

    // Processes the window's pending events once (repaints, input, timers). Called at the start of
    // every file and, while records are stored, every few thousand records or every 50 ms.
    virtual void ProcessPendingEvents();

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
