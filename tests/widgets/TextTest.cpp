/*
 * Checks the text helpers: captions lose their mnemonic ampersands, labels and tooltips show
 * markup literally, long tooltips get invisible break points, and qs converts UTF-8 while keeping
 * embedded nulls.
 */
#include "widgets/Text.h"

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

TEST(WidgetTexts, AmpersandsShowAsLabelsShowThem)
{
    struct Case {
        const char* caption;
        const char* shown;
    };
    // A doubled ampersand shows as one, a single one vanishes, and a trailing one is dropped;
    // "a&&&b" reads as a doubled pair, then a single ampersand before b, which gives "a&b".
    const Case cases[] = {
        {"Date && Time:", "Date & Time:"}, {"&Yes", "Yes"}, {"N&o to All", "No to All"},
        {"a&&&b", "a&b"},                  {"end&", "end"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::displayedCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;
}

TEST(WidgetTexts, LabelsAndToolTipsShowMarkupAsItStands)
{
    // Mixes tags, a bare ampersand, a carriage return and quotes, each of which HTML rendering
    // would otherwise alter or drop.
    const QString hostile = QStringLiteral("<b>KES</b> & <img src=x>\rRue \"1\"");
    QLabel* label = widgets::plainLabel(nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
    QLabel* value = widgets::plainValueLabel(nullptr);
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    delete value;

    // What a tooltip shows of the text: every character, on its own lines.
    QTextDocument doc;
    doc.setHtml(widgets::plainToolTip(hostile));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>KES</b> & <img src=x>\nRue \"1\""));
    EXPECT_EQ(widgets::plainToolTip(QString()), QString());
}

TEST(WidgetTexts, WrappedToolTipShowsTheWholeTextOnNarrowLines)
{
    struct Case {
        QString text;
        QString shown; // the tooltip's text, zero-width spaces left out
        int breaks;    // zero-width spaces added
    };
    // The counts fit one break after each full 40 characters that still has text after it: 40
    // gives 0, 41 gives 1, 255 gives 6. A run already split by a space needs none.
    const Case cases[] = {
        {QStringLiteral("<b>KES</b> & co\r1 Rue"), QStringLiteral("<b>KES</b> & co\n1 Rue"), 0},
        {QString(40, u'W'), QString(40, u'W'), 0},
        {QString(41, u'W'), QString(41, u'W'), 1},
        {QString(255, u'W'), QString(255, u'W'), 6},
        {QString(39, u'a') + " " + QString(39, u'b'), QString(39, u'a') + " " + QString(39, u'b'), 0},
        {QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setHtml(widgets::wrappedToolTip(c.text));
        QString shown = doc.toPlainText();
        EXPECT_EQ(shown.count(QChar(0x200B)), c.breaks) << c.text.toStdString();
        shown.remove(QChar(0x200B));
        EXPECT_EQ(shown, c.shown) << c.text.toStdString();
    }
}

TEST(WidgetTexts, ConversionKeepsUtf8)
{
    EXPECT_EQ(qs("Santé"), QStringLiteral("Santé"));
    // The view holds an embedded null, and all three characters survive, so the conversion uses
    // the view's length rather than stopping at the null.
    EXPECT_EQ(qs(std::string_view("a\0b", 3)).size(), 3);
}

} // namespace
