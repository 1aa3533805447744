/*
 * Scales a design size by the widget's font height in pixels against the 12 pixels of 9 points at
 * 96 dpi.
 */
#include "widgets/DesignPixels.h"

#include <QFontInfo>
#include <QWidget>

#include <cmath>

namespace widgets {

int designPixels(const QWidget& widget, int pixels)
{
    // 9 points at 96 dpi are 12 pixels.
    constexpr double designFontPixels = 9.0 * 96.0 / 72.0;
    const double points = QFontInfo(widget.font()).pointSizeF();
    const double fontPixels = points > 0 ? points * widget.logicalDpiY() / 72.0 : QFontInfo(widget.font()).pixelSize();
    // A font with no usable size leaves the design size unscaled.
    if (!(fontPixels > 0))
        return pixels;
    // 9 points at 120 dpi give 15 font pixels, so 100 design pixels become 125.
    return static_cast<int>(std::lround(pixels * fontPixels / designFontPixels));
}

} // namespace widgets
