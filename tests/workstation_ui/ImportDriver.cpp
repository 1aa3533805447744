// Loaded into the real Velomet40K by LD_PRELOAD, for tests that run the program as a child
// process. Once the main window is shown:
// - it creates the file named by VELOMET_TEST_SHOWN, so that a test can wait for the window;
// - it starts "Import Speed Sign Data File..." through its action and chooses the archive named by
//   VELOMET_TEST_IMPORT in the program's own open dialog, as a user would.
// Without these variables it does nothing.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>

namespace {

void driveImport()
{
    const QString archive = QString::fromLocal8Bit(qgetenv("VELOMET_TEST_IMPORT"));
    const QString shownFile = QString::fromLocal8Bit(qgetenv("VELOMET_TEST_SHOWN"));
    if (archive.isEmpty() && shownFile.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, archive, shownFile, started = false]() mutable {
        if (!started) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<QMainWindow*>(w);
                QAction* import = window ? window->findChild<QAction*>(QStringLiteral("acnImportSpeedSignData")) : nullptr;
                if (import && window->isVisible()) {
                    started = true;
                    if (!shownFile.isEmpty())
                        QFile(shownFile).open(QIODevice::WriteOnly);
                    if (archive.isEmpty())
                        timer->stop();
                    else
                        QMetaObject::invokeMethod(import, &QAction::trigger, Qt::QueuedConnection);
                    return;
                }
            }
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("siOpenDialogZipLogs"))
            return;
        timer->stop();
        dialog->selectFile(archive);
        QMetaObject::invokeMethod(dialog, "accept"); // a slot: the dialog checks the choice as its Open button does
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(driveImport)
