// The main window on a laptop's 1366 x 768 screen (at 96 or at 120 dpi): the whole window, status bar
// included, is on the screen on every tab in both languages, and a long text never widens it.

#include "WindowFixture.h"

#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/ElidedLabel.h"
#include "workstation/ui/report/ReportTab.h"
#include "widgets/Text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>

using namespace velomet;

#ifndef VELOMET_TEST_SCREEN_DPI
#define VELOMET_TEST_SCREEN_DPI 96
#endif

namespace {

const std::string kLongWord(255, 'W');

class SmallScreenTest : public WindowFixture {
protected:
    void openOnSigns()
    {
        startModules();
        addSign({"Sherbrooke Est", 45.5503f, -73.5512f, "4500 Rue Sherbrooke E, Montréal, QC H1X 2B2, Canada", 0,
                 "A41C07"});
        addSign({"Grande Allée", 46.8061f, -71.2208f, kLongWord, 0, "A41C12"});
        openWindow();
        window->show();
        QCoreApplication::processEvents();
    }
    QRect available() const { return window->screen()->availableGeometry(); }
    void expectOnScreen(const char* where)
    {
        SCOPED_TRACE(where);
        EXPECT_TRUE(available().contains(window->frameGeometry()))
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        const QRect status(window->StatusBar->mapToGlobal(QPoint(0, 0)), window->StatusBar->size());
        EXPECT_TRUE(window->StatusBar->isVisible());
        EXPECT_GT(status.height(), 0);
        EXPECT_TRUE(available().contains(status));
    }
    static void save(QWidget& w, const char* name)
    {
        const QString folder = QStringLiteral(VELOMET_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(w.grab().save(folder + "/" + name));
    }
};

TEST_F(SmallScreenTest, TheWholeWindowIsOnTheScreenOnEveryTab)
{
    openOnSigns();
    // Where the window system scales the window, larger fonts make a smaller screen in the window's
    // units (1366 x 768 at 120 dpi is 1093 x 614); where it does not, the screen keeps its pixels and
    // the texts grow.
    const qreal scale = window->devicePixelRatioF();
    ASSERT_EQ(available(), QRect(0, 0, qRound(1366 / scale), qRound(768 / scale)));
    ASSERT_EQ(qRound(window->logicalDpiY() * scale), VELOMET_TEST_SCREEN_DPI);
    expectOnScreen("opened");
    const QSize opened = window->size();
    EXPECT_LT(opened.width(), 1547);
    // The design's height does not fit either.
    EXPECT_LT(opened.height(), 950);
    save(*window, "small-screen-devices.png");
    // English, then French, whose texts are longer.
    for (const char* language : {"en", "fr"}) {
        if (std::string(language) == "fr") {
            window->menuFrenchClick();
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < window->PageControl->count(); ++i) {
            if (!window->PageControl->isTabVisible(i))
                continue;
            window->PageControl->setCurrentIndex(i);
            QCoreApplication::processEvents();
            EXPECT_EQ(window->size(), opened) << language << " " << i;
            const std::string where = std::string(language) + " " +
                                      window->PageControl->currentWidget()->objectName().toStdString();
            expectOnScreen(where.c_str());
            // Every control of the tab lies inside the window, none cut at its right edge.
            for (auto* control : window->PageControl->currentWidget()->findChildren<QAbstractButton*>()) {
                if (!control->isVisibleTo(window.get()))
                    continue;
                const QRect r(control->mapTo(window.get(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(window->rect().contains(r))
                    << where << " " << control->text().toStdString() << " at " << r.x() << "+" << r.width();
            }
        }
        window->PageControl->setCurrentWidget(window->TabChart);
        save(*window, (std::string("small-screen-report-") + language + ".png").c_str());
    }
    EXPECT_TRUE(boxes.empty());
}

// The controls a user sees on a tab: buttons, lists, pickers, labels, grids, charts, the map. The parts
// of a composite control (a grid's scroll bars, a picker's edit field) are not controls of their own.
std::vector<QWidget*> visibleControls(QWidget* page)
{
    const auto isControl = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLabel*>(w) ||
               qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QGroupBox*>(w) ||
               w->inherits("velomet::MapWidget") || w->inherits("velomet::ChartView");
    };
    std::vector<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || !isControl(w))
            continue;
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
            part = part || (isControl(p) && !qobject_cast<QGroupBox*>(p));
        if (!part)
            controls.push_back(w);
    }
    return controls;
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

std::string describe(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return (w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" \"") + text +
            QStringLiteral("\" ") + QString::number(w->width()) + QLatin1Char('x') + QString::number(w->height()))
        .toStdString();
}

TEST_F(SmallScreenTest, AtItsSmallestSizeNoTwoControlsOfATabOverlap)
{
    openOnSigns();
    for (const char* language : {"en", "fr"}) {
        if (std::string(language) == "fr") {
            window->menuFrenchClick();
            QCoreApplication::processEvents();
        }
        window->resize(1, 1);
        QCoreApplication::processEvents();
        for (int i = 0; i < window->PageControl->count(); ++i) {
            if (!window->PageControl->isTabVisible(i))
                continue;
            window->PageControl->setCurrentIndex(i);
            window->resize(1, 1);
            QCoreApplication::processEvents();
            QWidget* page = window->PageControl->currentWidget();
            const std::string where = std::string(language) + " " + page->objectName().toStdString() + " at " +
                                      std::to_string(window->width()) + "x" + std::to_string(window->height());
            SCOPED_TRACE(where);
            // The smallest window still fits the screen.
            EXPECT_TRUE(available().contains(QRect(available().topLeft(), window->minimumSize())));
            save(*window, ("smallest-" + std::string(language) + "-" + page->objectName().toStdString() + ".png").c_str());
            const std::vector<QWidget*> controls = visibleControls(page);
            for (std::size_t a = 0; a < controls.size(); ++a) {
                for (std::size_t b = a + 1; b < controls.size(); ++b) {
                    if (controls[a]->isAncestorOf(controls[b]) || controls[b]->isAncestorOf(controls[a]))
                        continue;
                    EXPECT_FALSE(globalRect(controls[a]).intersects(globalRect(controls[b])))
                        << describe(controls[a]) << " and " << describe(controls[b]);
                }
                // Nothing is squeezed below the size its texts need.
                const QSize least = controls[a]->minimumSizeHint();
                EXPECT_GE(controls[a]->width(), least.width()) << describe(controls[a]);
                EXPECT_GE(controls[a]->height(), least.height()) << describe(controls[a]);
                EXPECT_TRUE(window->rect().contains(QRect(controls[a]->mapTo(window.get(), QPoint(0, 0)), controls[a]->size())))
                    << describe(controls[a]);
            }
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SmallScreenTest, AnAddressOfOneLongWordIsCutAndWholeInItsTooltip)
{
    openOnSigns();
    const int width = window->width();
    window->DBAdvGrid1->selectionModel()->setCurrentIndex(window->Devices()->index(1, DeviceListModel::ColName),
                                                          QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->dbtLocation->text(), QString::fromStdString(kLongWord));
    EXPECT_EQ(window->width(), width);
    expectOnScreen("long address shown");
    save(*window, "small-screen-long-address.png");

    // The panel cuts it; its tooltip holds it whole, wrapped within a bounded width.
    auto* location = qobject_cast<ElidedLabel*>(window->dbtLocation);
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(location->IsElided());
    EXPECT_LT(location->width(), window->width());
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), location->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(location, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), widgets::wrappedToolTip(QString::fromStdString(kLongWord)));
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), 100 * tip->fontMetrics().averageCharWidth());
    EXPECT_GT(tip->height(), 2 * tip->fontMetrics().height()); // wrapped over several lines
    QToolTip::hideText();

    // The grid cuts it in its cell and gives it whole as the cell's tooltip.
    const QModelIndex cell = window->Devices()->index(1, DeviceListModel::ColLocation);
    EXPECT_LT(window->DBAdvGrid1->visualRect(cell).width(),
              window->DBAdvGrid1->fontMetrics().horizontalAdvance(QString::fromStdString(kLongWord)));
    EXPECT_EQ(window->Devices()->data(cell, Qt::ToolTipRole).toString(),
              widgets::wrappedToolTip(QString::fromStdString(kLongWord)));
    EXPECT_EQ(window->Devices()->data(window->Devices()->index(1, DeviceListModel::ColName), Qt::ToolTipRole).toString(),
              widgets::wrappedToolTip("Grande Allée"));

    // A short text is shown whole, without a tooltip of its own.
    window->DBAdvGrid1->selectionModel()->setCurrentIndex(window->Devices()->index(0, DeviceListModel::ColName),
                                                          QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    EXPECT_FALSE(location->IsElided());
    EXPECT_EQ(window->width(), width);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
