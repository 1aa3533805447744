/*
 * Builds the tool window's caption panel, paints the glow button entirely by itself, and draws the
 * action pictures in code. CaptionPanel stacks a fixed-height label with a gradient style over a
 * content widget, inside a one-pixel box frame. GlowButton does not call the base paint:
 * paintEvent picks the face shading from the button's state, then draws the focus ring, the icon
 * at the left margin and the caption. caption() and captionRect() give the text and the room it is
 * wrapped in, the same ones paintEvent draws. actionIcon scales a drawing made on a 48-unit square
 * onto a transparent pixmap of the requested size.
 */
#include "linktool/FormWidgets.h"

#include "widgets/DesignPixels.h"
#include "widgets/Text.h"

#include <QAction>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace wavecart {

namespace {

// Beside the picture and the caption of a glow button.
int captionMargin(const QWidget& button) { return widgets::designPixels(button, 6); }

} // namespace

// Children inherit the panel's palette, so the content widget sets WindowText back to black;
// without that, text inside it would take the frame's colour.
CaptionPanel::CaptionPanel(const QString& caption, int captionHeight, QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x7A, 0x96, 0xB8)); // the frame's colour
    setPalette(pal);
    // A plain box frame is drawn as one line in the palette's WindowText colour.
    setFrameShadow(QFrame::Plain);

    caption_ = new QLabel(caption, this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFixedHeight(captionHeight);
    caption_->setIndent(widgets::designPixels(*this, 6));
    caption_->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; "
                                           "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 #5B84B8, stop:1 #3A6299); }"));
    content_ = new QWidget(this);
    QPalette contentPal = content_->palette();
    contentPal.setColor(QPalette::WindowText, Qt::black);
    content_->setPalette(contentPal);

    auto* layout = new QVBoxLayout(this);
    // A one-pixel margin keeps the caption and the content inside the frame line instead of over
    // it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    // Stretch 1 gives the content all the height the fixed-height caption leaves.
    layout->addWidget(content_, 1);
}

QString CaptionPanel::caption() const { return caption_->text(); }

void CaptionPanel::setCaption(const QString& caption) { caption_->setText(caption); }

GlowButton::GlowButton(QWidget* parent) : QToolButton(parent)
{
    // Strong focus lets both Tab and a click focus the button; paintEvent draws the focus ring
    // itself.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const int picture = widgets::designPixels(*this, 40);
    setIconSize(QSize(picture, picture));
}

void GlowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased outline
    // stays sharp and inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    const bool down = isDown();
    const bool hover = enabled && underMouse();

    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    // Disabled takes precedence over pressed, and pressed over hover; hover only counts while the
    // button is enabled.
    if (!enabled) {
        shade.setColorAt(0, QColor(0xF2, 0xF2, 0xF2));
        shade.setColorAt(1, QColor(0xDD, 0xDD, 0xDD));
    } else if (down) {
        shade.setColorAt(0, QColor(0xB9, 0xD3, 0xF0));
        shade.setColorAt(1, QColor(0xDD, 0xEB, 0xFA));
    } else {
        shade.setColorAt(0, hover ? QColor(0xFF, 0xF7, 0xD6) : QColor(0xFB, 0xFC, 0xFF));
        shade.setColorAt(0.5, hover ? QColor(0xFF, 0xE8, 0x9C) : QColor(0xE3, 0xEC, 0xF8));
        shade.setColorAt(1, hover ? QColor(0xFF, 0xDB, 0x75) : QColor(0xC9, 0xDA, 0xF0));
    }
    p.setPen(QPen(enabled ? QColor(0x6F, 0x8D, 0xB5) : QColor(0xB4, 0xB4, 0xB4), 1));
    p.setBrush(shade);
    p.drawRoundedRect(face, 5, 5);
    if (hasFocus()) {
        p.setPen(QPen(QColor(0x3A, 0x62, 0x99), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The dotted focus ring sits 3 pixels inside the face, with a smaller corner radius to
        // match.
        p.drawRoundedRect(face.adjusted(3, 3, -3, -3), 3, 3);
    }

    if (!icon().isNull()) {
        const QSize iconSz = iconSize();
        // The icon is centred vertically: in a button 60 high with a 40-pixel icon, its top is at
        // (60 - 40) / 2 = 10.
        const QRect iconRect(captionMargin(*this), (height() - iconSz.height()) / 2, iconSz.width(), iconSz.height());
        icon().paint(&p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    // The caption colour comes from the Active or the Disabled group, matching the icon's mode.
    p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.setFont(font());
    p.drawText(captionRect(), CaptionFlags, caption());
}

QString GlowButton::caption() const
{
    // The action's whole caption: a tool button's own text drops a trailing "...".
    return widgets::displayedCaption(defaultAction() ? defaultAction()->text() : text());
}

// The caption's room begins one margin after the icon, or after one margin when there is no icon.
// With a margin of 6, a 40-pixel icon and width 200: left = 52 and width = 200 - 52 - 6 = 142,
// with 2 pixels kept at the top and at the bottom.
QRect GlowButton::captionRect() const
{
    const int margin = captionMargin(*this);
    const int left = icon().isNull() ? margin : margin + iconSize().width() + margin;
    return QRect(left, 2, width() - left - margin, height() - 4);
}

namespace {

// Strokes and fills scale with the picture: the drawings are made on a 48-unit square.
void drawPicture(QPainter& p, ActionPicture picture)
{
    const QColor blue(0x2F, 0x6D, 0xB5);
    const QColor green(0x2E, 0x9E, 0x4F);
    const QColor red(0xC8, 0x3A, 0x2E);
    const QColor grey(0x5A, 0x63, 0x70);
    switch (picture) {
    case ActionPicture::Download: {
        // An arrow coming down into a tray.
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPolygon(QPolygonF({{19, 4}, {29, 4}, {29, 20}, {37, 20}, {24, 34}, {11, 20}, {19, 20}}));
        p.setPen(QPen(grey, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{6, 30}, {6, 42}, {42, 42}, {42, 30}}));
        break;
    }
    case ActionPicture::Restart: {
        // A power symbol.
        p.setPen(QPen(red, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree: the arc starts at 120° and runs 240°
        // clockwise. That leaves a gap centred on the top, where the vertical line is drawn.
        p.drawArc(QRectF(8, 9, 32, 32), 120 * 16, -240 * 16);
        p.drawLine(QPointF(24, 5), QPointF(24, 24));
        break;
    }
    case ActionPicture::Parameters: {
        // Three sliders.
        p.setPen(QPen(grey, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(8, 12 + i * 12), QPointF(40, 12 + i * 12));
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(blue);
        // Each knob's x position on its slider line, one knob per line.
        const double knobs[3] = {16, 32, 22};
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(knobs[i] - 4, 12 + i * 12 - 6, 8, 12), 2, 2);
        break;
    }
    case ActionPicture::Exit: {
        // A door with an arrow leaving it.
        p.setPen(QPen(grey, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 6, 20, 36));
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawPolygon(QPolygonF({{18, 21}, {32, 21}, {32, 14}, {44, 24}, {32, 34}, {32, 27}, {18, 27}}));
        break;
    }
    case ActionPicture::Refresh: {
        // Two arrows chasing each other round a circle.
        p.setPen(QPen(blue, 5, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        const QRectF circle(9, 9, 30, 30);
        // Two 140° arcs that start half a turn apart, leaving 40° gaps around 160° and 340° for
        // the arrow heads.
        p.drawArc(circle, 20 * 16, 140 * 16);
        p.drawArc(circle, 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // c is the point at the given angle on the circle of radius 15 about (24, 24); y is
        // subtracted because screen y grows downwards. The triangle's tip is 8 units along the
        // tangent, which dir turns around, and its base runs 7 units each way along the radius.
        auto head = [&](double angleDeg, double dir) {
            const double a = angleDeg * M_PI / 180.0;
            const QPointF c(24 + 15 * std::cos(a), 24 - 15 * std::sin(a));
            const QPointF tangent(-std::sin(a) * dir, -std::cos(a) * dir);
            const QPointF normal(std::cos(a), -std::sin(a));
            p.drawPolygon(QPolygonF({c + tangent * 8, c + normal * 7, c - normal * 7}));
        };
        // With dir -1, each head sits at the start of its arc and points clockwise on screen, away
        // from the arc.
        head(20, -1);
        head(200, -1);
        break;
    }
    }
}

} // namespace

QIcon actionIcon(ActionPicture picture, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 48-unit drawing onto the pixmap, pen widths included: size 24 gives a
    // factor of 0.5, so a 4-unit stroke becomes 2 pixels.
    p.scale(size / 48.0, size / 48.0);
    drawPicture(p, picture);
    // The painter is ended before the pixmap is handed to QIcon, so the drawing is complete.
    p.end();
    return QIcon(pixmap);
}

} // namespace wavecart
