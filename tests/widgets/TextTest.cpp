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
    const Case cases[] = {
        {"Date && Time:", "Date & Time:"}, {"&Yes", "Yes"}, {"N&o to All", "No to All"},
        {"a&&&b", "a&b"},                  {"end&", "end"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::displayedCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;
}

TEST(WidgetTexts, LabelsAndToolTipsShowMarkupAsItStands)
{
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

TEST(WidgetTexts, ConversionKeepsUtf8)
{
    EXPECT_EQ(qs("Santé"), QStringLiteral("Santé"));
    EXPECT_EQ(qs(std::string_view("a\0b", 3)).size(), 3);
}

} // namespace
