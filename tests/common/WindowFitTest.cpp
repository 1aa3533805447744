// Where a main window opens on screens of every size.

#include "common/WindowFit.h"

#include <gtest/gtest.h>

namespace {

TEST(FitWindowToScreen, DesignSizeMadeSmallerWhereTheScreenIsSmaller)
{
    const FrameMargins frame{4, 30, 4, 4};
    struct Case {
        const char* name;
        ScreenRect available;
        ScreenRect window;
    };
    const Case cases[] = {
        // Room for the design size: centred, frame included.
        {"large screen", {0, 0, 1920, 1040}, {186, 58, 1547, 950}},
        {"second screen beside the first", {1920, 0, 2560, 1400}, {1920 + 506, 238, 1547, 950}},
        {"exactly the frame and the design", {0, 0, 1555, 984}, {4, 30, 1547, 950}},
        // A laptop with a panel at the top: both sides shrink to the available area.
        {"1366 x 768 with a panel", {0, 27, 1366, 741}, {4, 57, 1358, 707}},
        // Only the height is short.
        {"wide and low", {0, 0, 2560, 720}, {506, 30, 1547, 686}},
        // Nothing left beside the frame: still a window.
        {"no room", {0, 0, 6, 20}, {4, 30, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWindowToScreen(1547, 950, frame, c.available), c.window) << c.name;
}

} // namespace
