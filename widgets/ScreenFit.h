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

// Runs `fit` once the window's frame is known (call it when the window is first shown), if the
// window then sticks out of its screen's available area.
void refitWhenFrameKnown(QWidget& window, std::function<void()> fit);

} // namespace widgets
