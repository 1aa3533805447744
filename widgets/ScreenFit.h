#pragma once
// A main window on its screen: the design size made smaller where the screen's available area is
// smaller (common/WindowFit.h), with the window system's frame measured once the window is shown.

#include "common/WindowFit.h"

#include <functional>
#include <optional>

class QWidget;

namespace widgets {

// The window's own area for a design size; before the window is first shown its frame is not known
// and a title bar is assumed. None when the window has no screen.
std::optional<ScreenRect> fittedArea(const QWidget& window, int designWidth, int designHeight);

// For a window whose contents are a page of pageWidth x pageHeight that scrolls inside it: fixes the
// window's size to the page's, or to what the screen leaves when that is less, with room beside the page
// for a vertical scroll bar when the screen is too low for it; with `place`, also moves the window into
// the screen's available area.
void fitScrollingWindow(QWidget& window, int pageWidth, int pageHeight, bool place);

// Runs `fit` once the window's frame is known (call it when the window is first shown), if the
// window then sticks out of its screen's available area.
void refitWhenFrameKnown(QWidget& window, std::function<void()> fit);

} // namespace widgets
