#pragma once
// Helpers of the map window tests: screenshots, pixels, synthetic input.

#include "workstation/ui/map/MapWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <string>

namespace maptest {

// Pin colours of the current sign and of the others.
const QColor kRed(255, 0, 0);
const QColor kPurple(128, 0, 128);

// Saves a picture of the widget as MAP_SCREENSHOT_DIR/<name>.png and returns it.
inline QImage Screenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(MAP_SCREENSHOT_DIR));
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QStringLiteral(MAP_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

inline bool Near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string Text(QColor c) { return c.name().toStdString(); }

// Screen point of a marker's tip in the widget.
inline QPointF Tip(const velomet::MapWidget& map, const velomet::MapMarker& m)
{
    const auto p = velomet::maprules::ToScreen({m.Latitude, m.Longitude}, {map.CenterLatitude(), map.CenterLongitude()},
                                               map.Zoom(), map.width(), map.height());
    return {p.x, p.y};
}

inline void Mouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

inline void Click(QWidget& w, QPointF pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void Drag(QWidget& w, QPointF from, QPointF to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

inline void Wheel(QWidget& w, QPointF pos, int delta)
{
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

// A PNG picture of one colour with a label in its top-left corner, as a tile server sends it.
inline QByteArray PngTile(QColor colour, const QString& label = {})
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colour);
    if (!label.isEmpty()) {
        QPainter p(&tile);
        p.setPen(colour.darker(150));
        p.drawRect(0, 0, 255, 255);
        p.drawText(QRect(4, 4, 200, 20), Qt::AlignLeft | Qt::AlignTop, label);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return bytes;
}

} // namespace maptest
