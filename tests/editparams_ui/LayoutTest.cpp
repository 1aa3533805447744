/*
 * Opens the parameters dialog in each interface language, clicks the two options that reveal extra
 * controls and lets events settle. It then checks that the dialog has its fixed size and that
 * every visible readable control is at least its minimum size hint. Finally it runs the shared
 * readability checks over the whole dialog. The clicks and the event processing must come before
 * the checks, because they change which children are visible and how the layout places them.
 */
#include "sign/editor/EditParamsDlg.h"
#include "tests/common/ReadableWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPixmap>

#include <cstdlib>
#include <string>

namespace {

// The controls a user reads: each must get its full minimum size; every text whole, none overlapping
// another or sticking out of its parent.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           w->objectName() == "PanelBottom";
}

void expectNothingCutOrOverlapping(QWidget& dlg)
{
    // If the layout's total minimum does not fit the dialog's actual size, the layout is squeezing
    // some children below their minimum.
    const QSize minimum = dlg.layout()->totalMinimumSize();
    EXPECT_LE(minimum.width(), dlg.width());
    EXPECT_LE(minimum.height(), dlg.height());

    int checked = 0;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(w))
            continue;
        ++checked;
        const QString name = w->objectName() + " " + w->metaObject()->className();
        const QSize hint = w->minimumSizeHint();
        EXPECT_GE(w->width(), hint.width()) << name.toStdString();
        EXPECT_GE(w->height(), hint.height()) << name.toStdString();
    }
    // Guards against a check that passes without testing anything, for example if the dialog were
    // not shown and no child counted as visible.
    EXPECT_GT(checked, 100);
    for (const std::string& problem : readable::unreadable(dlg))
        ADD_FAILURE() << problem;
}

class Layout : public testing::TestWithParam<int> {};

TEST_P(Layout, FitsTheFixedClientAreaWithNothingCutOrOverlapping)
{
    translation::Dispatcher dispatcher;
    dispatcher.setLanguage(GetParam());
    TdlgEditParams dlg(dispatcher, QDir::tempPath().toStdString(), nullptr);
    dlg.show();
    dlg.findChild<QAbstractButton*>("rgSpyModeOptions_2")->click(); // the spy hours shown
    dlg.findChild<QAbstractButton*>("cbEnableAltMsg")->click();
    // Lets the layout settle after the clicks, so the sizes read below are the final ones.
    QApplication::processEvents();

    EXPECT_EQ(dlg.size(), QSize(1027, 591));
    expectNothingCutOrOverlapping(dlg);

    // A look at the dialog: VELOMET_SCREENSHOT_DIR names the folder for its picture.
    if (const char* dir = std::getenv("VELOMET_SCREENSHOT_DIR")) {
        // Only French gets the fr suffix; any other language is saved as en.
        const QString file = QString("%1/editparams-%2.png").arg(dir, GetParam() == translation::French ? "fr" : "en");
        EXPECT_TRUE(dlg.grab().save(file)) << file.toStdString();
    }
    dlg.close();
}

// The name generator gives readable test names instead of the numeric language values.
INSTANTIATE_TEST_SUITE_P(EditParamsDlg, Layout, testing::Values(translation::English, translation::French),
                         [](const auto& info) { return info.param == translation::French ? "French" : "English"; });

} // namespace
