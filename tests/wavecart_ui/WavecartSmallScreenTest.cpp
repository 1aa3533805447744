// Wavecart and its parameter editor on a screen lower than them at 120 dpi (1366 x 700, a laptop screen
// less a panel), whether the window system scales the windows or their design sizes grow with the font:
// each stays on the screen and its page scrolls at its full width, so every control can still be reached.

#include "tests/wavecart_ui/WavecartTestSupport.h"

#include "sign/editor/EditParamsDlg.h"
#include "common/Translation.h"
#include "widgets/DesignPixels.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

namespace {

using namespace wavecart_test;

class WavecartSmallScreen : public WindowFixture {};

TEST_F(WavecartSmallScreen, TheWindowStaysOnTheScreenAndThePageScrollsToEveryControl)
{
    const auto w = open();
    w->show();
    QCoreApplication::processEvents();
    const QRect available = w->screen()->availableGeometry();
    ASSERT_EQ(available.height(), qRound(700 / w->devicePixelRatioF())); // 560 where the windows are scaled
    EXPECT_TRUE(available.contains(w->frameGeometry()))
        << w->frameGeometry().y() << "+" << w->frameGeometry().height();
    EXPECT_LT(w->height(), widgets::designPixels(*w, 588));

    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The page keeps its width beside the scroll bar.
    EXPECT_GE(scroll->viewport()->width(), widgets::designPixels(*w, 341));
    // The controls at the page's foot: the exit button and the status bar.
    for (QWidget* control : {static_cast<QWidget*>(w->findChild<QAbstractButton*>("AdvGlowButton2")),
                             static_cast<QWidget*>(w->findChild<QStatusBar*>())}) {
        ASSERT_NE(control, nullptr);
        scroll->ensureWidgetVisible(control, 0, 0);
        QCoreApplication::processEvents();
        const QRect r(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(r)) << control->objectName().toStdString() << " " << r.y()
                                                            << "+" << r.height();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WavecartSmallScreen, TheParameterEditorFitsWithItsButtonsInView)
{
    translation::Dispatcher dispatcher;
    TdlgEditParams dialog(dispatcher, home.path().string(), nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().y() << "+" << dialog.frameGeometry().height();
    EXPECT_LT(dialog.height(), widgets::designPixels(dialog, 591));
    // OK and Cancel stay in view below the page.
    for (const char* name : {"btnOk", "btnCancel"}) {
        auto* button = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        const QRect r(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(r)) << name;
    }
    // The settings scroll, at their full width.
    auto* scroll = dialog.findChild<QScrollArea*>("PageScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_GE(scroll->viewport()->width(), widgets::designPixels(dialog, 1027));
    dialog.reject();
}

} // namespace
