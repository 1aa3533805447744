// The printed chart report: the page rendered to PDF offscreen and looked at as a picture, the footer
// switched on only while the report is produced, and the preview window.

#include "tests/common/TestSupport.h"
#include "tests/export/XlsxReadBack.h"
#include "widgets/MessageBoxes.h"
#include "workstation/ui/ReportPrint.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

using xlsxreadback::quoted;
using xlsxreadback::run;

const QColor kChartFill(200, 225, 255);
const QColor kFooterInk(200, 0, 0); // red

// A stand-in for the report chart: fills its rectangle, frames it, draws a title in points as a chart
// does, and its footer, in red at the bottom, while the footer is on.
struct TestChart {
    bool footerVisible = false;
    int paints = 0;
    bool footerSeenWhilePainting = false;

    void paint(QPainter& p, const QRectF& r)
    {
        ++paints;
        footerSeenWhilePainting = footerSeenWhilePainting || footerVisible;
        p.fillRect(r, kChartFill);
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.drawLine(r.topLeft(), r.bottomRight());
        QFont title = p.font();
        title.setPointSize(14);
        p.setFont(title);
        p.drawText(r.adjusted(0, 10, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Vehicles by hour"));
        if (footerVisible) {
            QFont f = p.font();
            f.setPointSize(10);
            p.setFont(f);
            p.setPen(kFooterInk);
            p.drawText(r.adjusted(0, 0, 0, -8), Qt::AlignHCenter | Qt::AlignBottom, report::ReportFooterText());
        }
    }
    report::PagePainter painter()
    {
        return [this](QPainter& p, const QRectF& r) { paint(p, r); };
    }
    report::FooterSwitch footer()
    {
        return [this](bool on) { footerVisible = on; };
    }
};

// The PDF's first page as a picture at 72 dots per inch: one pixel per point.
QImage pageImage(const std::string& pdf, const std::string& stem)
{
    const auto [out, status] = run("pdftoppm -r 72 -png -singlefile " + quoted(pdf) + " " + quoted(stem));
    EXPECT_EQ(status, 0) << out;
    return QImage(QString::fromStdString(stem + ".png"));
}

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

// Pixels of red ink (the footer's, antialiased) in a band of rows.
int redInRows(const QImage& img, int fromY, int toY)
{
    int n = 0;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    return n;
}

TEST(ReportPrint, ThePageIsLetterLandscapeWithTheChartStretchedInsideTheMarginsAndItsFooter)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv settingsFile("VELOMET_SETTINGS", dir / "settings.conf");
    testsupport::writeFile(dir / "settings.conf", "[Report]\nFooter=Traffic Office - 555 0100\n");
    TestChart chart;
    const std::string pdf = dir / "report.pdf";
    report::PrintReport(nullptr, chart.painter(), chart.footer(),
                        [&](QWidget*, const report::PagePainter& page) { report::RenderReportPdf(QString::fromStdString(pdf), page); });
    EXPECT_TRUE(chart.footerSeenWhilePainting);
    EXPECT_FALSE(chart.footerVisible); // hidden again: the screen never keeps it

    const auto [info, status] = run("pdfinfo " + quoted(pdf));
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("792 x 612 pts (letter)"), std::string::npos) << info;

    const QImage img = pageImage(pdf, dir / "report");
    ASSERT_EQ(img.size(), QSize(792, 612));
    // 10 mm = 28.35 points of white on each side; the chart covers everything inside.
    const int m = 28;
    struct Probe {
        int x, y;
        bool chart;
    };
    const Probe probes[] = {
        {m - 4, 300, false}, {792 - m + 4, 300, false}, {400, m - 4, false}, {400, 612 - m + 4, false},
        {m + 6, m + 30, true}, {792 - m - 6, 300, true}, {300, 612 - m - 60, true}, {792 - m - 40, 612 - m - 6, true},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_TRUE(near(img.pixelColor(p.x, p.y), p.chart ? kChartFill : QColor(Qt::white)))
            << img.pixelColor(p.x, p.y).name().toStdString();
    }
    // The footer is on the page, at the bottom of the chart, in red.
    EXPECT_GT(redInRows(img, 612 - m - 40, 612 - m), 100);
    EXPECT_EQ(redInRows(img, 0, 612 - m - 40), 0);
    // The title keeps the size it has on screen, stretched with the page: 14 points at 96 dots per inch
    // scaled by 259.4 mm over 980 units, so a few tens of points high at most.
    int titleTop = -1, titleBottom = -1;
    for (int y = m + 4; y < m + 80; ++y)
        for (int x = 300; x < 500; ++x)
            if (img.pixelColor(x, y).lightness() < 80) {
                titleTop = titleTop < 0 ? y : titleTop;
                titleBottom = y;
            }
    EXPECT_GT(titleTop, m);
    EXPECT_LT(titleBottom - titleTop, 40);
    if (const char* shots = std::getenv("VELOMET_SCREENSHOT_DIR")) {
        EXPECT_TRUE(img.save(QString("%1/report-page.png").arg(shots)));
    }
}

TEST(ReportPrint, TheFooterIsHiddenAgainWhenTheReportFails)
{
    TestChart chart;
    EXPECT_THROW(report::PrintReport(nullptr, chart.painter(), chart.footer(),
                                     [](QWidget*, const report::PagePainter&) { throw std::runtime_error("no printer"); }),
                 std::runtime_error);
    EXPECT_FALSE(chart.footerVisible);
}

TEST(ReportPrint, APdfThatCannotBeWrittenIsAnError)
{
    TestChart chart;
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir / "no-such-folder/report.pdf");
    try {
        report::RenderReportPdf(file, chart.painter());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write \"" + file.toStdString() + "\"");
    }
}

// Runs `inside` on the preview once it is shown, then closes it.
void whilePreviewShown(const std::function<void(QPrintPreviewDialog&)>& inside)
{
    QTimer::singleShot(50, [inside] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no preview";
            return;
        }
        inside(*dialog);
        dialog->reject();
    });
}

TEST(ReportPrint, ThePrintActionOpensThePreviewInTheActiveLanguageWithTheFooterOnlyMeanwhile)
{
    translation::Dispatcher dispatcher;
    dispatcher.setLanguage(translation::French);
    TestChart chart;
    QWidget window;
    QAction print(QStringLiteral("Impression"));
    report::ConnectPrintReport(&print, &window, chart.painter(), chart.footer(), dispatcher);
    bool seen = false;
    whilePreviewShown([&](QPrintPreviewDialog& dialog) {
        seen = true;
        EXPECT_TRUE(chart.footerVisible);
        EXPECT_EQ(dialog.windowTitle(), "Aperçu");
        QAction* pdf = dialog.findChild<QAction*>("acnExportPdf");
        ASSERT_NE(pdf, nullptr);
        EXPECT_EQ(pdf->text(), "Exporter en PDF...");
        auto* view = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::CustomZoom);
        auto* zoom = dialog.findChild<QComboBox*>();
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->currentText(), "100%");
        EXPECT_EQ(view->pageCount(), 1);
        EXPECT_EQ(view->orientation(), QPageLayout::Landscape);
        if (const char* shots = std::getenv("VELOMET_SCREENSHOT_DIR")) {
            QApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(QString("%1/report-preview.png").arg(shots)));
        }
    });
    print.trigger();
    EXPECT_TRUE(seen);
    EXPECT_GE(chart.paints, 1);
    EXPECT_TRUE(chart.footerSeenWhilePainting);
    EXPECT_FALSE(chart.footerVisible);
}

TEST(ReportPrint, AChartThatFailsToPaintClosesThePreviewAndReachesTheErrorBox)
{
    std::vector<std::string> boxes, okTexts;
    const widgets::MessageBoxHandler previous = widgets::setMessageBoxHandler(
        [&](QWidget*, widgets::MessageKind kind, const QString&, const QString& text, const QString& okText) {
            EXPECT_EQ(kind, widgets::MessageKind::Error);
            boxes.push_back(text.toStdString());
            okTexts.push_back(okText.toStdString());
        });
    translation::Dispatcher dispatcher;
    dispatcher.setLanguage(translation::French); // the box's button follows the language
    bool footer = false;
    QWidget window;
    QAction print(QStringLiteral("Print"));
    report::ConnectPrintReport(
        &print, &window, [](QPainter&, const QRectF&) { throw std::runtime_error("The chart cannot be drawn"); },
        [&](bool on) { footer = on; }, dispatcher);
    // Should the preview stay open in spite of the failure, close it so the test ends.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(2000);
    print.trigger();
    widgets::setMessageBoxHandler(previous);
    EXPECT_EQ(boxes, std::vector<std::string>{"The chart cannot be drawn"});
    EXPECT_EQ(okTexts, std::vector<std::string>{"Ok"});
    EXPECT_FALSE(footer);
}

} // namespace
