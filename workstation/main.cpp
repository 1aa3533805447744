// Velomet40K, the statistics workstation: settings module, database module and main window, created
// in this order and freed in the reverse order when the main window has closed; the settings
// module's destruction, last, stores the interface language.

#include "workstation/store/Database.h"
#include "workstation/store/MainData.h"
#include "workstation/store/RadarData.h"
#include "workstation/ui/Mainform.h"
#include "widgets/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char** argv)
{
    // The engine's lock folder is set before any thread exists.
    try {
        db::prepareEnvironment();
    } catch (const std::exception& e) {
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, QStringLiteral("Velomet 40K"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velomet40K"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velomet 40K"));
    widgets::installQtTranslations(app);

    // The failures met by the two modules are kept by them and shown by the window at its creation,
    // in the window's language.
    auto dmMain = std::make_unique<TdmMain>();
    auto dmRadar = std::make_unique<TdmRadar>(dmMain->DatabaseFile());
    auto frmMain = std::make_unique<TfrmMain>(*dmMain, *dmRadar);
    frmMain->show();
    const int rc = app.exec();
    frmMain.reset();
    dmRadar.reset();
    dmMain.reset();
    return rc;
}
