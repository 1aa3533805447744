#pragma once
// TfrmMain: the workstation's main window. Five tabs (Devices, Report, Health, Data and the hidden
// Log), the menus and actions, the status bar and the frame's translation table; the sign list with
// its grid, the selected-sign panel and the map; the current sign and what a change of it discards;
// the deferred initialisation, the language switch, the about box, the map-service dialog, the
// parameter editor in file-only mode and the start of the transfer tool.

#include "common/Translation.h"
#include "widgets/MessageBoxes.h"
#include "widgets/QtTranslations.h"
#include "workstation/import/ImportHost.h"
#include "workstation/store/RadarData.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;

namespace velomet {

class TdmMain;
class DeviceListModel;
class MapWidget;
class ReverseGeocoder;
class SignMarkers;
class SignSelection;
class ReportTab;
class HealthTab;
class DataTab;
class ImportCommand;
struct MapMarker;

class TfrmMain : public QMainWindow, private logimport::ImportHost {
    Q_OBJECT
public:
    // Builds the window, joins the language dispatcher (translating at once when French is active)
    // and runs the creation handler. dm and radar must outlive the window.
    TfrmMain(TdmMain& dm, TdmRadar& radar, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ID of the current sign: -1 until the sign list is opened.
    int FCurRadarID() const { return FCurRadarIDValue; }
    // Makes a sign current as a click on its row does (the import's choice of a sign); the list is
    // read again first when the sign is not in it yet.
    void SelectDevice(int id) override;
    // The one record of the current sign, which the tabs ask and which tells them of every change.
    SignSelection& Selection() const { return *FSelection; }
    // The import command behind acnImportSpeedSignData.
    ImportCommand* Import() const { return FImport; }

    DeviceListModel* Devices() const { return FDevices; }
    MapWidget* Map() const { return TMSFNCMaps1; }
    // The markers' operations; null while the database is not open.
    SignMarkers* Markers() const { return FMarkers.get(); }
    TdmMain& dmMain() const { return FdmMain; }
    TdmRadar& dmRadar() const { return FdmRadar; }

    // A text of the frame's table in the active language; empty for an unknown identifier.
    QString Text(std::string_view id) const;
    int Language() const;

    // Handlers, public so that tests run them as the user or a timer would.
    void TimerDeferedInitTimer();
    void TMSFNCMaps1MarkerClick(MapMarker* marker);
    void menuEnglishClick();
    void menuFrenchClick();
    void acnFileExitExecute();
    void acnCreateEditParametersExecute();
    void acnImportSpeedSignDataExecute();
    void acnOpenSpeedSignWavecartExecute();
    void acnAboutExecute();
    void acnSetManualPositionExecute() {}
    void acnSetMapServiceExecute();

    // Components.
    QTabWidget* PageControl;
    QWidget* TabDevices;
    ReportTab* TabChart;
    HealthTab* TabHealth;
    DataTab* TabData;
    QWidget* TabLog;
    QPlainTextEdit* MemoLog;
    QStatusBar* StatusBar;
    QLabel* StatusText;

    QSplitter* SplitterDevices;
    QWidget* PanelLeft;
    QTableView* DBAdvGrid1;
    QFrame* PanelSelectedDevice;
    QLabel* LabelSelectedDevice;
    QLabel* Label1; // "Latitude:"
    QLabel* Label2; // "Longitude:"
    QLabel* Label3; // "Location:"
    QLabel* Label4; // "Updated:"
    QLabel* dbtLatitude;
    QLabel* dbtLongitude;
    QLabel* dbtLocation;
    QLabel* dbtUpdated;
    MapWidget* TMSFNCMaps1;
    QTimer* TimerDeferedInit;

    QMenu* menuFile;
    QMenu* Speeddisplay1;
    QMenu* Options1;
    QMenu* menuLanguage;
    QMenu* Help1;
    QAction* menuEnglish;
    QAction* menuFrench;

    QAction* acnFileExit;
    QAction* acnCreateEditParameters;
    QAction* acnImportSpeedSignData;
    QAction* acnOpenSpeedSignWavecart;
    QAction* acnCreateReport;
    QAction* acnPrintReport;
    QAction* acnAbout;
    QAction* acnSetManualPosition;
    QAction* acnSetMapService;

    // The frame's translation table: captions by component name and texts by "SID_" identifier.
    static const translation::Table siLLTable;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The import's side of the window: log lines, markers, the sign list.
    void AddLog(const std::string& line) override;
    bool HasMarker(int deviceId) override;
    void AddMarker(int deviceId, const std::string& name, float latitude, float longitude) override;
    void MoveMarker(int deviceId, float latitude, float longitude) override;
    void ReloadDevices(std::optional<int> currentId) override;

    void CreateComponents();
    void CreateDevicesTab();
    void FitGridColumns();
    // The design size, made smaller where the screen's available area is smaller; centred on it.
    void FitToScreen();
    void CreateMenusAndActions();
    QAction* MakeAction(const char* name, void (TfrmMain::*execute)());
    void FormCreate();
    void CreateMapParts();
    void ShowStartupMessage();
    void siLLChangeLanguage(int language);
    void ApplyCaption(std::string_view key, std::string_view text);
    void dsDeviceLinkDataChange();
    void ShowSelectedDevice();
    void ColourMarkers();
    // A notice of the start in the status bar, beside an earlier notice still shown.
    void ShowStatusNotice(const QString& text);
    void PageControlChange(int index);
    // Ctrl+Tab (1) and Ctrl+Shift+Tab (-1).
    void StepTab(int step);
    void LoadActivePage();
    void ReloadStaleActivePage();
    bool DeviceListHasRows() const;
    widgets::MessageTexts MessageTexts() const;
    template <class F> void Guarded(F&& handler);

    TdmMain& FdmMain;
    TdmRadar& FdmRadar;
    widgets::QtLanguage FQtLanguage; // Qt's own dialogs in the window's language
    std::unique_ptr<translation::Translator> siLL;
    std::map<std::string, std::function<void(const QString&)>, std::less<>> FCaptionSetters;
    DeviceListModel* FDevices;
    SignSelection* FSelection;
    std::unique_ptr<ReverseGeocoder> g;
    std::unique_ptr<SignMarkers> FMarkers;
    ImportCommand* FImport = nullptr;
    QWidget* FActivePage = nullptr;
    bool FFittedWhenShown = false;
    bool FActivePageStale = false; // the tab on screen shows data of a sign no longer current
    int FCurRadarIDValue = -1;
    QString FStatusNotice; // the notices last put in the status bar
};

} // namespace velomet
