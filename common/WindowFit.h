#pragma once

// Where a main window opens: its design size, made smaller where the screen's available area is
// smaller, and placed within that area.

// A rectangle in screen pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The window system's frame around the window's own area (title bar, borders).
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The window's own area (inside the frame): each side the design's, or what the available area
// leaves beside the frame when that is less (at least 1); centred within the available area, frame
// included.
ScreenRect FitWindowToScreen(int designWidth, int designHeight, const FrameMargins& frame, const ScreenRect& available);

