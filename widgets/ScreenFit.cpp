/*
 * Sizes a window to its design size, or smaller where its screen's available area is smaller,
 * using FitWindowToScreen. The frame margins are measured from the shown window; before it is
 * shown, a title bar on top is assumed. fitScrollingWindow fits twice when the height gets cut,
 * and refitWhenFrameKnown defers a check until the frame exists.
 */
#include "widgets/ScreenFit.h"

#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace widgets {

std::optional<ScreenRect> fittedArea(const QWidget& window, int designWidth, int designHeight)
{
    const QScreen* shown = window.screen();
    if (!shown)
        return std::nullopt;
    QMargins margins(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (window.isVisible()) {
        const QRect outer = window.frameGeometry();
        const QRect inner = window.geometry();
        // Each margin is the gap between frame and client rectangle, e.g. outer left 100 and inner
        // left 108 give a left margin of 8.
        margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    }
    const QRect a = shown->availableGeometry();
    return FitWindowToScreen(designWidth, designHeight, {margins.left(), margins.top(), margins.right(), margins.bottom()},
                             {a.x(), a.y(), a.width(), a.height()});
}

void fitScrollingWindow(QWidget& window, int pageWidth, int pageHeight, bool place)
{
    auto fitted = fittedArea(window, pageWidth, pageHeight);
    // A cut height makes the vertical scroll bar appear, so the width is refitted with its extent
    // added (page 800, extent 16 → 816).
    if (fitted && fitted->height < pageHeight)
        fitted = fittedArea(window, pageWidth + window.style()->pixelMetric(QStyle::PM_ScrollBarExtent), pageHeight);
    if (!fitted) {
        window.setFixedSize(pageWidth, pageHeight);
        return;
    }
    window.setFixedSize(fitted->width, fitted->height);
    if (place)
        window.setGeometry(fitted->x, fitted->y, fitted->width, fitted->height);
}

void refitWhenFrameKnown(QWidget& window, std::function<void()> fit)
{
    // The zero-delay timer runs after pending events; with the window as context, it is dropped if
    // the window is destroyed first.
    QTimer::singleShot(0, &window, [&window, fit = std::move(fit)] {
        if (const QScreen* shown = window.screen(); shown && !shown->availableGeometry().contains(window.frameGeometry()))
            fit();
    });
}

} // namespace widgets
