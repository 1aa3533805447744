// Wavecart, the transfer tool: settings module, command link and main window, created in this order
// and freed in the reverse order when the main window has closed.

#include "common/SafeFile.h"
#include "linktool/MainData.h"
#include "linktool/MainForm.h"

#include "sign/CommData.h"
#include "widgets/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char** argv)
{
    safefile::reportFileSizeLimitAsError();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wavecart"));

    std::unique_ptr<wavecart::TdmMain> dmMain;
    std::unique_ptr<widgets::QtLanguage> qtLanguage;
    std::unique_ptr<TdmComm> dmComm;
    std::unique_ptr<wavecart::TfrmMain> frmMain;
    try {
        dmMain = std::make_unique<wavecart::TdmMain>();
        // Qt's own dialogs follow the language the window takes from its command line.
        qtLanguage = std::make_unique<widgets::QtLanguage>(dmMain->siLangDispatcher);
        dmComm = std::make_unique<TdmComm>(TdmComm::optionsFromSettings());
        frmMain = std::make_unique<wavecart::TfrmMain>(*dmMain, *dmComm);
    } catch (const std::exception& e) {
        // Without the modules there is no window to run.
        QMessageBox::critical(nullptr, QStringLiteral("Wavecart"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    frmMain->show();
    const int rc = app.exec();
    frmMain.reset();
    dmComm.reset();
    qtLanguage.reset();
    dmMain.reset();
    return rc;
}
