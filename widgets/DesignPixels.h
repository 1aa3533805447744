#pragma once
// Sizes of the windows' design, given in pixels of a 96-dpi screen for 9-point text, made to follow the
// font a widget has: at 120 dpi, or with larger text, controls and columns grow with their texts.

class QWidget;

namespace widgets {

// `pixels` of the design in the widget's font: scaled by the font's height against 9 points at 96 dpi.
int designPixels(const QWidget& widget, int pixels);

} // namespace widgets
