/*
 * Computes a window's inner rectangle from its design size, frame margins and the available screen
 * area.
 */
#include "common/WindowFit.h"

#include <algorithm>

ScreenRect FitWindowToScreen(int designWidth, int designHeight, const FrameMargins& frame, const ScreenRect& available)
{
    const int frameWidth = frame.left + frame.right;
    const int frameHeight = frame.top + frame.bottom;
    ScreenRect r;
    r.width = std::max(1, std::min(designWidth, available.width - frameWidth));
    r.height = std::max(1, std::min(designHeight, available.height - frameHeight));
    // For example, width 1000, frame 10+10 and design 800 give x = 90 + 10 = 100.
    r.x = available.x + std::max(0, (available.width - r.width - frameWidth) / 2) + frame.left;
    r.y = available.y + std::max(0, (available.height - r.height - frameHeight) / 2) + frame.top;
    return r;
}

