#pragma once
// ReportTab: the Report tab of the workstation's main window. The user picks a report, a period
// (by hand, or a day, week, month or year of the current sign from a quick-selection list) and a
// direction, and "Show" draws the report's chart. The period lists are read the first time the tab
// is shown for a sign. The rules (dates, chart model) are plain functions in workstation/rules.

#include "common/Translation.h"
#include "widgets/MessageBoxes.h"
#include "workstation/store/RadarData.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QToolButton;

namespace velomet {

class ChartView;
class SignSelection;

class ReportTab : public QWidget {
    Q_OBJECT
public:
    // radar and dispatcher must outlive the tab.
    ReportTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent = nullptr);
    ~ReportTab() override;

    // The current sign comes from selection (the main window's), asked whenever the tab needs it. At
    // every change of sign the period is read again at the next Activated() and the chart loses its
    // series and title; the period controls keep what they show. selection must outlive the tab.
    // Until this is called the tab holds its own selection, set by SetCurrentDevice.
    void UseSelection(SignSelection& selection);
    // A tab on its own selection: the sign whose row is now current (nullopt: none), a change of sign.
    void SetCurrentDevice(const std::optional<DeviceRow>& row);
    // A tab on its own selection: the current sign's row read again (its address may have changed):
    // later charts take its name and address; the period and the chart shown stay. A row of another
    // sign changes nothing.
    void UpdateCurrentDevice(const std::optional<DeviceRow>& row);
    // The tab became the active tab (after pending events were processed): the first time for the
    // current sign, reads its periods and sets the period controls. Errors are shown in the error box.
    void Activated();

    QAction* CreateReportAction() const { return acnCreateReport; } // "Show"
    QAction* PrintReportAction() const { return acnPrintReport; }   // "Print"; its handler is the caller's
    ChartView* Chart() const { return Chart1; }                       // what "Print" paints
    // The report of the last "Show" for the current sign, with its raw list; null before the first
    // and after a change of sign.
    const std::shared_ptr<ReportResult>& Report() const { return FReport; }

    // The tab's translation table: captions and item lists by component name, and its SID_ texts.
    static const translation::Table& TranslationTable();

    // Button texts of the error box shown at the edge of a handler.
    widgets::MessageTexts Messages;

    // State and controls, for the main window and tests.
    bool CurrRadarRangeSet() const { return FCurrRadarRangeSet; }
    std::optional<DeviceRow> CurrentDevice() const; // as the selection gives it now
    QComboBox* cbSelectGraphicReport = nullptr;
    QGroupBox* rgSelectReportPeriodType = nullptr;
    QButtonGroup* PeriodTypeButtons = nullptr; // id = period range code
    QComboBox* cbReportQuickSelectPeriod = nullptr;
    QDateEdit* editReportDataFrom = nullptr;
    QDateEdit* editReportDataTo = nullptr;
    QGroupBox* rgReportDirection = nullptr;
    QButtonGroup* DirectionButtons = nullptr; // id = direction code
    QToolButton* AdvGlowButton1 = nullptr;    // "Show"
    QToolButton* btnPrintReport = nullptr;    // "Print"

    // Event handlers; each shows its errors in the error box.
    void rgSelectReportPeriodTypeClick();
    void cbReportQuickSelectPeriodClick();
    void cbSelectGraphicReportClick();
    // "Show". A request that arrives while one runs (through the events it processes) is ignored.
    void acnCreateReportExecute();

signals:
    // The status bar's text.
    void StatusTextChanged(const QString& text);
    // The report whose raw list the Data tab shows: after "Show", and null after a change of sign.
    void ReportChanged(const std::shared_ptr<ReportResult>& report);
    // The Data tab's caption of the raw-data list after "Show".
    void RawDataCaptionChanged(const QString& caption);

private:
    void buildControls();
    void applyLanguage(int language);
    QString text(std::string_view key) const;
    template <class F> void guarded(F&& handler);

    void PeriodTypeClick();
    void QuickSelectPeriodClick();
    void CreateReport();
    void CurrentDeviceChanged();

    TdmRadar& dmRadar;
    translation::Dispatcher& FDispatcher;
    std::unique_ptr<translation::Translator> siLL;
    SignSelection* FSelection = nullptr;
    bool FCurrRadarRangeSet = false;
    bool FShowRunning = false;
    std::shared_ptr<ReportResult> FReport;

    QAction* acnCreateReport = nullptr;
    QAction* acnPrintReport = nullptr;
    QLabel* LabelQuickSelect = nullptr;
    QLabel* LabelFrom = nullptr;
    QLabel* LabelTo = nullptr;
    QWidget* PanelQuickSelect = nullptr;
    QWidget* PanelDates = nullptr;
    ChartView* Chart1 = nullptr;
};

} // namespace velomet
