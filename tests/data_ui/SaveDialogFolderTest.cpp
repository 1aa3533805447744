// The save dialogs of the main window open in the data folder: the spreadsheet export's and the print
// preview's PDF dialog, looked at while they are open.

#include "tests/workstation_ui/WindowFixture.h"
#include "workstation/ui/data/DataTab.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QToolButton>

using namespace velomet;

namespace {

class SaveDialogFolderTest : public WindowFixture {
protected:
    // Polls the modal widgets: `step` gets each new one and returns true when done (the dialogs it
    // opened are closed by it).
    void watchModals(std::function<bool(QWidget&)> step)
    {
        auto* timer = new QTimer(window.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && step(*modal))
                timer->stop();
        });
        timer->start();
    }
    QString dataFolder() const { return QDir(QString::fromStdString(dm->DataDir())).absolutePath(); }
};

TEST_F(SaveDialogFolderTest, TheSpreadsheetExportsDialogOpensInTheDataFolder)
{
    openWindow();
    window->PageControl->setCurrentWidget(window->TabData);
    QString shown;
    watchModals([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog)
            return false;
        shown = dialog->directory().absolutePath();
        dialog->reject();
        return true;
    });
    window->TabData->SpeedButton2->click();
    EXPECT_EQ(shown.toStdString(), dataFolder().toStdString());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveDialogFolderTest, ThePrintPreviewsPdfDialogOpensInTheDataFolder)
{
    openWindow();
    QString shown;
    bool asked = false;
    watchModals([&](QWidget& modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(&modal)) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
            return false;
        }
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(&modal)) {
            if (!asked) {
                asked = true;
                QAction* pdf = preview->findChild<QAction*>(QStringLiteral("acnExportPdf"));
                EXPECT_NE(pdf, nullptr);
                if (pdf)
                    QTimer::singleShot(0, pdf, &QAction::trigger);
                else
                    preview->reject();
                return false;
            }
            if (!shown.isEmpty()) {
                preview->reject();
                return true;
            }
        }
        return false;
    });
    window->acnPrintReport->trigger();
    EXPECT_EQ(shown.toStdString(), dataFolder().toStdString());
    EXPECT_TRUE(boxes.empty());
}

} // namespace
