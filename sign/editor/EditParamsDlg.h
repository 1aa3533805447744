#pragma once
// TdlgEditParams: the modal parameter editor. In sign mode it reads the display configuration from the sign
// before it is shown and writes it back on OK; in file-only mode it starts from the factory defaults. In both
// modes "Open..." loads a parameter file and "Save As..." writes one. What the controls show and what is
// collected from them is decided by the plain model (sign/EditParamsModel.h); this class only moves values
// between that model and its widgets.

#include "common/Translation.h"
#include "sign/EditParamsModel.h"
#include "sign/Kes40Struct.h"
#include "widgets/MessageBoxes.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class TdmComm;

// Results of DoEditParameters.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

class TdlgEditParams : public QDialog {
    Q_OBJECT

public:
    // `parametersDir`: the folder where both file dialogs start. `comm`: the command link, used in sign mode
    // only (may be null in file-only mode).
    TdlgEditParams(translation::Dispatcher& dispatcher, std::string parametersDir, TdmComm* comm,
                   QWidget* parent = nullptr);
    ~TdlgEditParams() override;

    // True: sign mode; false (default): file-only mode. Set before DoEditParameters.
    bool SignMode() const { return FSignMode; }
    void setSignMode(bool on) { FSignMode = on; }

    // Runs the dialog: mrAbort when the sign cannot be read in sign mode (the dialog is not shown), mrOk after
    // a successful write to the sign, mrCancel on Cancel, Close or Escape.
    int DoEditParameters();

    QPushButton* okButton() const { return btnOk; }
    QPushButton* cancelButton() const { return btnCancel; }
    QFrame* bottomPanel() const { return PanelBottom; }

    // The dialog's translation table: control captions by component name and the SID_ texts.
    static const translation::Table& TranslationTable();

    // What a file dialog is asked for; the answer is the chosen file name, empty when the user cancels.
    struct FileDialogRequest {
        bool save = false;
        QString caption;
        QString directory;
        QString nameFilter;    // Qt form: "KES40 Parameters files (*.kpar40)"
        QString defaultSuffix; // added to a name typed without extension
    };
    // How a message and a file dialog are shown; replaceable so that a program shows its own message boxes
    // and tests run without modal windows. The defaults show a QMessageBox with one OK button and a
    // QFileDialog. `parent` is the dialog while it is shown, else the host's window.
    using MessageFunction = std::function<void(QWidget* parent, const QString& text)>;
    MessageFunction MessageHook;
    // Button texts of the default message box and of the error box of the handlers' guard.
    widgets::MessageTexts Messages;
    std::function<QString(const FileDialogRequest&)> FileDialogHook;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct CheckGroup {
        QGroupBox* box = nullptr;
        std::vector<QCheckBox*> items;
    };

    void buildControls();
    QGroupBox* buildStdDisplay();
    QGroupBox* buildAlternateDisplay();
    QGroupBox* buildGeneralSettings();
    void buildBottomPanel();
    QGroupBox* radioGroup(const char* name, int count, int columns, QButtonGroup*& group);
    CheckGroup checkGroup(const char* name, const std::vector<QString>& items, int columns);
    QSpinBox* intSpin(const char* name, const TIntSpinEdit& form);
    QDoubleSpinBox* voltageSpin(const char* name, const TVoltageEdit& form);
    QLabel* labelFor(QWidget* edit);
    template <class W> void captioned(W* widget);
    void itemsOf(const char* key, const std::vector<QAbstractButton*>& buttons);

    void applyLanguage(int language);
    void setText(std::string_view key, std::string_view text);
    QString text(std::string_view key) const;

    TEditParamsControls readControls() const;
    void writeControls(const TEditParamsControls& c);

    void ConfigToControls();
    bool ControlsToConfig();
    bool LoadParamsFile(const QString& fileName);
    void showMessage(const QString& text);
    QString chooseFile(bool save);
    void guarded(const std::function<void()>& handler);

    void btnOkClick();
    void btnOpenClick();
    void btnSaveAsClick();
    void cbEnableAltMsgClick();
    void cbEnablePowerSavingClick();
    void rgSpyModeOptionsClick();
    void applyEnablingRules();

    translation::Dispatcher& dispatcher_;
    std::unique_ptr<translation::Translator> siLL;
    std::map<std::string, std::function<void(const QString&)>, std::less<>> setters_;
    QString ParametersDir;
    TdmComm* comm_;
    bool FSignMode = false;
    TDisplayConfig FDisplayConfig;

    QGroupBox* gbStdDisplay = nullptr;
    QSpinBox* editSpeedLimit = nullptr;
    QButtonGroup* rgSpyModeOptions = nullptr;
    CheckGroup cgSpyModeHours;
    QCheckBox* cbEnableLog = nullptr;
    QCheckBox* cbEnableAltMsg = nullptr;
    QCheckBox* cbRadarBidirectional = nullptr;

    QGroupBox* gbAlternateDisplay = nullptr;
    QSpinBox* editAltSpeedLimit = nullptr;
    QCheckBox* cbAltSpyMode = nullptr;
    CheckGroup cgMonth;
    CheckGroup cgDow;
    CheckGroup cgHours;

    QGroupBox* gbGeneralSettings = nullptr;
    QSpinBox* editMinSpeed = nullptr;
    QSpinBox* editMaxDistance = nullptr;
    QButtonGroup* rgLanguage = nullptr;
    QCheckBox* cbEnablePowerSaving = nullptr;
    QToolButton* btnPowerSavingDefaults = nullptr;
    QGroupBox* gbPowerSavingOptions = nullptr;
    QDoubleSpinBox* EditDisMsgBelow = nullptr;
    QDoubleSpinBox* EditEnaMsgAbove = nullptr;
    QDoubleSpinBox* EditOnlyOverspeedBelow = nullptr;
    QDoubleSpinBox* EditDisSpeedBelow = nullptr;
    QDoubleSpinBox* EditEnaSpeedAbove = nullptr;

    QPushButton* btnSaveAs = nullptr;
    QPushButton* btnOpen = nullptr;
    QFrame* PanelBottom = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* FPage = nullptr; // the settings at their design places
    bool FFittedWhenShown = false;
};

// Host of the transfer tool's "Radar Speed Sign Parameters..." action: runs the editor in sign mode on a
// fresh dialog owned by the main window and frees it afterwards. Returns the result of DoEditParameters.
// `showMessage`, when given, shows the dialog's messages in place of the default box.
int EditSignParameters(QWidget* mainWindow, translation::Dispatcher& dispatcher, TdmComm& comm,
                       const std::string& parametersDir, TdlgEditParams::MessageFunction showMessage = {},
                       widgets::MessageTexts messages = {});

// Host of the workstation's "Create/Edit Parameter File..." action: runs the editor in file-only mode with OK
// hidden and Cancel, captioned `closeCaption` (the main window's SID_CLOSE text), centred in the bottom panel.
// Returns the result of DoEditParameters.
int EditParameterFile(QWidget* mainWindow, translation::Dispatcher& dispatcher, const std::string& parametersDir,
                      const QString& closeCaption, TdlgEditParams::MessageFunction showMessage = {},
                      widgets::MessageTexts messages = {});
