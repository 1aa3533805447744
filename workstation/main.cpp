// Velomet40K, the statistics workstation: settings module, database module and main window, created
// in this order and freed in the reverse order when the main window has closed; the settings
// module's destruction, last, stores the interface language. SIGTERM and SIGINT close the main window
// as "Exit" does, so that the same order is kept.

#include "common/SafeFile.h"
#include "workstation/store/Database.h"
#include "workstation/store/MainData.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/MainWindow.h"
#include "workstation/ui/QuitOnSignal.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char** argv)
{
    safefile::reportFileSizeLimitAsError();
    // The engine's lock folder is set before any thread exists.
    try {
        velomet::db::prepareEnvironment();
    } catch (const std::exception& e) {
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, QStringLiteral("Velomet 40K"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velomet40K"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velomet 40K"));

    // The failures met by the two modules are kept by them and shown by the window at its creation,
    // in the window's language.
    auto dmMain = std::make_unique<velomet::TdmMain>();
    auto dmRadar = std::make_unique<velomet::TdmRadar>(dmMain->DatabaseFile());

    // The engine has started (and set its own handlers): ours replace them. A signal that comes while
    // the window is being made (a start-up message box, the markers waiting for the geocoding service)
    // ends the start at once: the window is freed once made, without being shown.
    std::unique_ptr<velomet::TfrmMain> frmMain;
    velomet::QuitOnSignal quitOnSignal;
    QObject::connect(&quitOnSignal, &velomet::QuitOnSignal::Quit, &app,
                     [&frmMain] { velomet::QuitOnSignal::EndProgram(frmMain.get()); });
    quitOnSignal.Install();

    frmMain = std::make_unique<velomet::TfrmMain>(*dmMain, *dmRadar);
    int rc = 0;
    if (!quitOnSignal.Requested()) {
        frmMain->show();
        rc = app.exec();
    }
    frmMain.reset();
    dmRadar.reset();
    dmMain.reset();
    return rc;
}
