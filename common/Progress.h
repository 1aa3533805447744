#pragma once
// What a long operation of plain code tells the window that runs it: a progress display and the
// processing of the window's pending events, so that the window stays alive while the operation
// runs on its thread. The window layer implements it; tests fake it.

#include <cstdint>
#include <string>

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Shows the progress display (not modal) with its caption, the name of the first file (empty
    // when the operation names none) and the bar at 0 of maximum.
    virtual void ProgressBegin(const std::string& caption, const std::string& fileName, std::int64_t maximum) = 0;
    // The next file: its name and the bar's new maximum; the bar restarts at 0.
    virtual void ProgressFile(const std::string& fileName, std::int64_t maximum) = 0;
    // The bar's position.
    virtual void ProgressStep(std::int64_t position) = 0;
    // Hides the display; called on every path once ProgressBegin was.
    virtual void ProgressEnd() noexcept = 0;

    // Processes the window's pending events once (repaints, input, timers).
    virtual void ProcessPendingEvents() = 0;
};
