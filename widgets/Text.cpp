#include "widgets/Text.h"

#include <QLabel>

namespace widgets {

QString displayedCaption(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&')
            shown += caption[i];
        else if (i + 1 < caption.size() && caption[i + 1] == u'&')
            shown += caption[++i];
        // else: a mnemonic mark, not shown
    }
    return shown;
}

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* plainValueLabel(QWidget* parent)
{
    QLabel* label = plainLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

namespace {

// The text escaped and kept on its lines, as rich text in a paragraph of the given white-space mode.
QString escapedParagraph(const QString& text, const char* whiteSpace)
{
    if (text.isEmpty())
        return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(u'\r', QStringLiteral("<br>"));
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<qt><p style='white-space:%1'>").arg(QLatin1String(whiteSpace)) + escaped +
           QStringLiteral("</p></qt>");
}

} // namespace

QString plainToolTip(const QString& text) { return escapedParagraph(text, "pre"); }

QString wrappedToolTip(const QString& text)
{
    // Tooltips wrap at word boundaries only: a word longer than a line gets a zero-width space, a
    // break opportunity, after every few characters.
    constexpr int chunk = 40;
    QString breakable;
    breakable.reserve(text.size() + text.size() / chunk);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > chunk) {
            breakable += QChar(0x200B);
            run = 1;
        }
        breakable += c;
    }
    return escapedParagraph(breakable, "pre-wrap");
}

} // namespace widgets
