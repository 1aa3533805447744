#pragma once
// A window as a user reads it: every visible text whole in its widget's room (labels, buttons, check
// boxes, radio buttons, group titles, spin edits; no "…"), and no visible control overlapping a visible
// sibling or sticking out of its parent. unreadable() lists what fails, one line each.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace readable {

// A text as a widget draws it: within `room`, with QPainter::drawText's `flags`.
struct DrawnText {
    QString text;
    QRect room;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
};

// For widgets that draw their own text: the text and its room, or none to check the widget as its
// class says.
using OwnText = std::function<std::optional<DrawnText>(const QWidget&)>;

inline std::string describe(const QWidget& w, const QString& text = {})
{
    QString d = QString::fromLatin1(w.metaObject()->className()) + " " + w.objectName();
    if (!text.isEmpty())
        d += " \"" + QString(text).replace(u'\n', u' ') + "\"";
    return (d + " " + QString::number(w.width()) + "x" + QString::number(w.height())).toStdString();
}

namespace detail {

inline void checkDrawn(const QWidget& w, const DrawnText& t, std::vector<std::string>& out)
{
    if (t.text.contains(QChar(0x2026)))
        out.push_back(describe(w, t.text) + ": cut short with an ellipsis");
    const QFontMetrics fm = w.fontMetrics();
    // Measured from the room's corner: centring would round the size up by a pixel.
    const int flags = t.flags & ~(Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignRight | Qt::AlignBottom);
    const QRect needed = fm.boundingRect(QRect(0, 0, t.room.width(), 1 << 20), flags, t.text);
    if (needed.width() > t.room.width() || needed.height() > t.room.height())
        out.push_back(describe(w, t.text) + ": needs " + std::to_string(needed.width()) + "x" +
                      std::to_string(needed.height()) + ", has " + std::to_string(t.room.width()) + "x" +
                      std::to_string(t.room.height()));
}

inline std::optional<DrawnText> labelText(const QLabel& l)
{
    if (l.text().isEmpty())
        return std::nullopt;
    QRect room = l.contentsRect().adjusted(l.margin(), l.margin(), -l.margin(), -l.margin());
    const int indent = l.indent() >= 0 ? l.indent() : (l.frameWidth() > 0 ? l.fontMetrics().horizontalAdvance(u'x') / 2 : 0);
    if (l.alignment() & Qt::AlignLeft)
        room.setLeft(room.left() + indent);
    else if (l.alignment() & Qt::AlignRight)
        room.setRight(room.right() - indent);
    int flags = static_cast<int>(l.alignment());
    if (l.wordWrap())
        flags |= Qt::TextWordWrap;
    if (l.buddy())
        flags |= Qt::TextShowMnemonic;
    return DrawnText{l.text(), room, flags};
}

inline std::optional<DrawnText> buttonText(const QAbstractButton& b)
{
    if (b.text().isEmpty())
        return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    opt.icon = b.icon();
    opt.iconSize = b.iconSize();
    QStyle::SubElement contents;
    if (qobject_cast<const QCheckBox*>(&b))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&b))
        contents = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<const QPushButton*>(&b))
        contents = QStyle::SE_PushButtonContents;
    else
        return std::nullopt;
    QRect room = b.style()->subElementRect(contents, &opt, &b);
    if (!b.icon().isNull() && contents != QStyle::SE_PushButtonContents)
        room.setLeft(room.left() + b.iconSize().width() + 4);
    return DrawnText{b.text(), room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic};
}

inline void checkGroupTitle(const QGroupBox& g, std::vector<std::string>& out)
{
    if (g.title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(&g);
    opt.text = g.title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.textAlignment = g.alignment();
    const QRect label = g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
    const QFontMetrics fm = g.fontMetrics();
    const QRect needed = fm.boundingRect(g.title());
    if (label.width() < fm.horizontalAdvance(g.title()) || label.height() < needed.height() ||
        !g.rect().contains(label))
        out.push_back(describe(g, g.title()) + ": the title is cut");
}

inline void checkSpinBox(const QAbstractSpinBox& s, std::vector<std::string>& out)
{
    const QSize least = s.minimumSizeHint();
    if (s.width() < least.width() || s.height() < least.height())
        out.push_back(describe(s, s.text()) + ": its values need " + std::to_string(least.width()) + "x" +
                      std::to_string(least.height()));
}

inline void checkText(const QWidget& w, const OwnText& own, std::vector<std::string>& out)
{
    if (own) {
        if (const auto t = own(w)) {
            checkDrawn(w, *t, out);
            return;
        }
    }
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (const auto t = labelText(*l))
            checkDrawn(w, *t, out);
    } else if (auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (const auto t = buttonText(*b))
            checkDrawn(w, *t, out);
        else if (auto* tb = qobject_cast<const QToolButton*>(&w);
                 tb && !tb->text().isEmpty() && tb->toolButtonStyle() != Qt::ToolButtonIconOnly &&
                 (tb->width() < tb->sizeHint().width() || tb->height() < tb->sizeHint().height()))
            out.push_back(describe(w, tb->text()) + ": smaller than its text");
    } else if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        checkGroupTitle(*g, out);
    } else if (auto* s = qobject_cast<const QAbstractSpinBox*>(&w)) {
        checkSpinBox(*s, out);
    }
}

// Controls made of parts of their own: their children are not controls.
inline bool isComposite(const QWidget& w)
{
    return qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLabel*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QProgressBar*>(&w) ||
           qobject_cast<const QStatusBar*>(&w);
}

inline void checkContainer(const QWidget& window, const QWidget& container, bool scrolls, const OwnText& own,
                           std::vector<std::string>& out)
{
    std::vector<const QWidget*> shown;
    for (const QObject* o : container.children()) {
        auto* w = qobject_cast<const QWidget*>(o);
        if (w && !w->isWindow() && w->isVisibleTo(&window))
            shown.push_back(w);
    }
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(&container)) {
        // Its frame, scroll bars and corner are its own; what it shows lies on the viewport.
        checkContainer(window, *area->viewport(), true, own, out);
        return;
    }
    for (std::size_t a = 0; a < shown.size(); ++a) {
        const QWidget& w = *shown[a];
        checkText(w, own, out);
        // A page inside a scroll area is larger than the viewport where the window is low: it scrolls.
        if (!scrolls && !container.rect().contains(w.geometry()))
            out.push_back(describe(w) + " sticks out of " + describe(container));
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            if (w.geometry().intersects(shown[b]->geometry()))
                out.push_back(describe(w) + " overlaps " + describe(*shown[b]));
        if (!isComposite(w))
            checkContainer(window, w, false, own, out);
    }
}

} // namespace detail

// What a user of the window cannot read, one line each; empty when every text is whole and no two
// controls overlap.
inline std::vector<std::string> unreadable(const QWidget& window, const OwnText& own = {})
{
    std::vector<std::string> out;
    detail::checkContainer(window, window, false, own, out);
    return out;
}

} // namespace readable
