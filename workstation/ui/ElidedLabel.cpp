/*
 * Draws a plain-text, one-line label. When its text is wider than the room inside the margins, it
 * paints the text cut at the right with an ellipsis and shows the whole text in a wrapped tooltip.
 * IsElided measures the text against the current contents rectangle, so painting and tooltips
 * follow each resize. The Ignored horizontal policy lets layouts shrink the label below its text
 * width.
 */
#include "workstation/ui/ElidedLabel.h"

#include "widgets/Text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace velomet {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // As narrow as "…" and the margins; as high as one line.
    const QMargins m = contentsMargins();
    // Both contentsMargins and margin() are counted on each side, the same insets paintEvent uses.
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::IsElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

bool ElidedLabel::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (IsElided())
            QToolTip::showText(help->globalPos(), widgets::wrappedToolTip(text()), this);
        else
            QToolTip::hideText();
        // The event is taken even when no tooltip is shown, so QLabel's own tooltip handling never
        // runs.
        return true;
    }
    return QLabel::event(e);
}

void ElidedLabel::paintEvent(QPaintEvent* e)
{
    if (!IsElided()) {
        // Text that fits is left to QLabel, so its usual drawing applies.
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Elided to the width inside the margins; drawItemText then applies the label's alignment,
    // mirrored for right-to-left layouts.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&painter, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace velomet
