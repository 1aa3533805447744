// The printed chart report: the page rendered to PDF offscreen and looked at as a picture, the footer
// switched on only while the report is produced, and the preview window.

#include "tests/common/TestSupport.h"
#include "tests/export/XlsxReadBack.h"
#include "widgets/MessageBoxes.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/report/ReportPrint.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QScrollBar>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace velomet;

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
        EXPECT_EQ(std::string(e.what()), "Cannot write \"" + file.toStdString() + "\": No such file or directory");
    }
}

// Bounding box of the pixels that are not white, in pixels of the image.
QRect inkBox(const QImage& img)
{
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).lightness() < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A report chart of 24 hourly bars, with its footer.
ChartView& reportChart()
{
    static ChartView* chart = [] {
        auto* view = new ChartView;
        ReportChartModel m;
        m.Title = {"Vehicles by hour", "2024-09-01 - 2024-09-30", "North Road - Main Street"};
        m.LeftAxis.Title = "Count";
        m.BottomAxis.Title = "Hours";
        ChartSeries bars;
        bars.Name = "APPROCHING";
        bars.Title = "Approaching";
        bars.Colour = {30, 90, 200};
        for (int h = 0; h < 24; ++h) {
            m.Categories.push_back(std::to_string(h));
            bars.Points.push_back({double(h), double(100 + 40 * (h % 7)), {}});
        }
        m.Series.push_back(bars);
        view->SetModel(m);
        view->SetFooterText(QStringLiteral("Traffic Office - 555 0100"));
        view->SetFooterVisible(true);
        return view;
    }();
    return *chart;
}

// The test run again in a child process whose offscreen screen has the given logical resolution, without
// high-resolution scaling: a desktop at 120 or 144 dots per inch.
std::pair<std::string, int> runAtScreenDpi(int dpi, const std::string& test)
{
    testsupport::TempDir dir;
    const std::string config = dir / "screen.json";
    testsupport::writeFile(config, "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                                   "\"height\": 1080, \"logicalDpi\": " + std::to_string(dpi) +
                                       ", \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return run("QT_ENABLE_HIGHDPI_SCALING=0 VELOMET_PRINT_DPI=" + std::to_string(dpi) + " " + quoted(self) +
               " -platform " + quoted("offscreen:configfile=" + config) + " --gtest_filter=" + test);
}

// The page rendered to PDF and looked at with 72 dots per inch (one pixel per point), on screens of 96,
// 120 and 144 dots per inch. The rectangle the chart is given, filled magenta, lies on the printable area;
// the real chart drawn over it leaves none of it showing; and the chart's drawing lies at the
// same place on all three screens.
TEST(ReportPrint, TheChartFillsThePrintableAreaWhateverTheScreensResolution)
{
    const char* dpi = std::getenv("VELOMET_PRINT_DPI");
    if (!dpi) {
        std::vector<QRect> inks;
        for (const int screenDpi : {96, 120, 144}) {
            SCOPED_TRACE(screenDpi);
            const auto [out, status] =
                runAtScreenDpi(screenDpi, "ReportPrint.TheChartFillsThePrintableAreaWhateverTheScreensResolution");
            EXPECT_EQ(status, 0) << out;
            int l = 0, t = 0, r = 0, b = 0;
            const auto at = out.find("chart ink ");
            ASSERT_NE(at, std::string::npos) << out;
            ASSERT_EQ(std::sscanf(out.c_str() + at, "chart ink %d %d %d %d", &l, &t, &r, &b), 4);
            inks.push_back(QRect(QPoint(l, t), QPoint(r, b)));
        }
        const int tolerance = 5; // points, a little less than 2 mm
        for (const QRect& ink : inks) {
            EXPECT_NEAR(ink.left(), inks[0].left(), tolerance);
            EXPECT_NEAR(ink.top(), inks[0].top(), tolerance);
            EXPECT_NEAR(ink.right(), inks[0].right(), tolerance);
            EXPECT_NEAR(ink.bottom(), inks[0].bottom(), tolerance);
        }
        return;
    }
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), std::atoi(dpi));
    testsupport::TempDir dir;
    ChartView& chart = reportChart();
    const QColor ground(255, 0, 255); // a colour the chart never draws
    const auto page = [&](const char* name, const report::PagePainter& paint) {
        const std::string pdf = dir / (std::string(name) + ".pdf");
        report::RenderReportPdf(QString::fromStdString(pdf), paint);
        QImage img = pageImage(pdf, dir / name);
        EXPECT_EQ(img.size(), QSize(792, 612));
        if (const char* shots = std::getenv("VELOMET_SCREENSHOT_DIR")) {
            EXPECT_TRUE(img.save(QString("%1/report-page-%2-%3dpi.png").arg(shots, name, dpi)));
        }
        return img;
    };

    // Letter landscape is 792 x 612 points; 10 mm is 28.35 points, 2 mm 5.67.
    const double margin = 10 / 25.4 * 72;
    const double tolerance = 2 / 25.4 * 72;
    const QImage given = page("given", [&](QPainter& p, const QRectF& r) { p.fillRect(r, ground); });
    const QRect box = inkBox(given);
    EXPECT_NEAR(box.left(), margin, tolerance);
    EXPECT_NEAR(box.top(), margin, tolerance);
    EXPECT_NEAR(box.right() + 1, 792 - margin, tolerance);
    EXPECT_NEAR(box.bottom() + 1, 612 - margin, tolerance);

    const QImage covered = page("covered", [&](QPainter& p, const QRectF& r) {
        p.fillRect(r, ground);
        chart.render(p, r);
    });
    // Inside the edge pixels of the rectangle, which the rasteriser shares between ground and chart.
    int groundShows = 0;
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x)
            groundShows += covered.pixelColor(x, y) == ground;
    EXPECT_EQ(groundShows, 0);

    // What the chart draws reaches the printable area's edges too.
    const QRect ink = inkBox(page("chart", [&](QPainter& p, const QRectF& r) { chart.render(p, r); }));
    EXPECT_NEAR(ink.left(), margin, tolerance);
    EXPECT_NEAR(ink.top(), margin, tolerance);
    EXPECT_NEAR(ink.right() + 1, 792 - margin, tolerance);
    EXPECT_NEAR(ink.bottom() + 1, 612 - margin, tolerance);
    std::printf("chart ink %d %d %d %d\n", ink.left(), ink.top(), ink.right(), ink.bottom());
}

// Every write of the PDF meets a file-size limit in turn: the old file stays as it was, no temporary
// file is left, and the message says why in the interface language.
TEST(ReportPrint, APdfThatCannotBeWrittenInFullLeavesTheOldFile)
{
    testsupport::TempDir dir;
    TestChart chart;
    const std::string file = dir / "report.pdf";
    report::RenderReportPdf(QString::fromStdString(file), chart.painter());
    const std::string previous = testsupport::readFile(file);
    const std::size_t size = previous.size();
    ASSERT_GT(size, 1000u);
    struct Case {
        std::uint64_t limit;
        int language;
        std::string reason;
    };
    const Case cases[] = {
        {0, translation::English, ": File too large"},
        {1, translation::English, ": File too large"},
        {size / 2, translation::French, " : Fichier trop volumineux"},
        {size - 1, translation::English, ": File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string message;
        {
            testsupport::ScopedFileSizeLimit full(c.limit);
            try {
                report::RenderReportPdf(QString::fromStdString(file), chart.painter(), c.language);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        }
        const std::string verb = c.language == translation::French ? "Impossible d'écrire \"" : "Cannot write \"";
        EXPECT_EQ(message, verb + file + "\"" + c.reason);
        EXPECT_TRUE(testsupport::readFile(file) == previous) << "the existing PDF was changed";
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"report.pdf"});
    }
    // Room enough: the file is replaced by a whole page, keeping its permission bits.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    chart.footerVisible = true;
    {
        testsupport::ScopedFileSizeLimit enough(size + 100'000);
        report::RenderReportPdf(QString::fromStdString(file), chart.painter());
    }
    EXPECT_FALSE(testsupport::readFile(file) == previous);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
    const auto [info, status] = run("pdfinfo " + quoted(file));
    EXPECT_EQ(status, 0) << info;
}

// Runs `inside` on the preview once it is shown, then closes it: polls until the preview is the
// active modal widget, however long it takes to come.
std::unique_ptr<QTimer> whilePreviewShown(const std::function<void(QPrintPreviewDialog&)>& inside)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(20);
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inside] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        inside(*dialog);
        dialog->reject();
    });
    poll->start();
    return poll;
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
    const auto watch = whilePreviewShown([&](QPrintPreviewDialog& dialog) {
        seen = true;
        EXPECT_TRUE(chart.footerVisible);
        EXPECT_EQ(dialog.windowTitle(), "Aperçu");
        QAction* pdf = dialog.findChild<QAction*>("acnExportPdf");
        ASSERT_NE(pdf, nullptr);
        EXPECT_EQ(pdf->text(), "Exporter en PDF...");
        auto* view = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        // Fitted to the whole page, with the window's own "Fit page" button down; nothing to scroll.
        EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitInView);
        auto* fitPage = dialog.findChild<QAction*>("fitPageAction");
        ASSERT_NE(fitPage, nullptr);
        EXPECT_TRUE(fitPage->isChecked());
        QApplication::processEvents();
        auto* pageView = view->findChild<QGraphicsView*>();
        ASSERT_NE(pageView, nullptr);
        EXPECT_EQ(pageView->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(pageView->verticalScrollBar()->maximum(), 0);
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
    guard.start(30000);
    print.trigger();
    widgets::setMessageBoxHandler(previous);
    EXPECT_EQ(boxes, std::vector<std::string>{"The chart cannot be drawn"});
    EXPECT_EQ(okTexts, std::vector<std::string>{"Ok"});
    EXPECT_FALSE(footer);
}

} // namespace
