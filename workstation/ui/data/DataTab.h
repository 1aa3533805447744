#pragma once
// The Data tab of the main window: side by side, the raw readings behind the current report (the
// report working table) and the hourly health samples of the month loaded on the Health tab, each
// under its caption, with an image button that exports the list to an ".xlsx" workbook.

#include "common/Translation.h"
#include "widgets/MessageBoxes.h"
#include "workstation/store/RadarData.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTableView;
class QToolButton;

namespace velomet {
class HealthDataModel;
class RawDataModel;

class DataTab : public QWidget {
    Q_OBJECT
public:
    // Asks for the name of the workbook to write: parent, folder to start in, filter (Qt form).
    // Returns the chosen path, or an empty text when the user cancels.
    using SaveDialog = std::function<QString(QWidget* parent, const QString& folder, const QString& filter)>;

    static const translation::Table siLLTable;

    explicit DataTab(translation::Dispatcher& dispatcher, QWidget* parent = nullptr);
    ~DataTab() override;

    // The tab became the active one: the raw list reads the rows of the report set by SetReport (none:
    // no rows). The main window calls it only while the sign list holds at least one row. A database
    // error is shown in the error box and the list stays empty.
    void Activated();
    // The tab is left: the raw list is closed.
    void Deactivated();

    // The report whose raw list the tab shows from its next activation (null: none), set after "Show"
    // and at a change of sign.
    void SetReport(std::shared_ptr<ReportResult> report);
    // Captions: set after "Show" (raw) and after a month was loaded (health).
    void SetRawDataCaption(const QString& text);
    void SetHealthDataCaption(const QString& text);
    // The health list: the samples that the Health tab shows (empty after a change of sign).
    void SetHealthRows(std::vector<HealthRow> rows);
    // The selection change: both captions show their initial texts again.
    void ResetCaptions();

    // Folder the save dialog opens in (the data folder).
    void SetExportFolder(const QString& folder) { FExportFolder = folder; }
    const QString& ExportFolder() const { return FExportFolder; }
    // Replaces the save dialog (tests); an empty function restores the standard one.
    void SetSaveDialog(SaveDialog dialog);

    // Button texts of the error boxes: a database error of the raw list and the error box shown at
    // the edge of a handler.
    widgets::MessageTexts Messages;

    QAction* acnExportRawData = nullptr;
    QAction* acnExportHealthData = nullptr;

    // For tests.
    QLabel* LabelRawDataDescr = nullptr;
    QLabel* LabelHealthDataDescr = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QTableView* DBAdvGridRawData = nullptr;
    QTableView* DBAdvGridHealhtData = nullptr;
    RawDataModel& RawData() const { return *FRawData; }
    HealthDataModel& HealthData() const { return *FHealthData; }

private:
    void CreateComponents();
    void siLLChangeLanguage(int language);
    void acnExportRawDataExecute();
    void acnExportHealthDataExecute();
    // Runs the save dialog; empty when cancelled. A name without extension gets ".xlsx".
    QString AskFileName();
    QString Text(const char* key) const;
    template <class F> void guarded(F&& handler) noexcept;

    std::shared_ptr<ReportResult> FReport;     // the report of the last "Show"
    std::shared_ptr<ReportResult> FListReport; // the report whose rows the list shows now
    RawDataModel* FRawData = nullptr;
    HealthDataModel* FHealthData = nullptr;
    QString FExportFolder;
    SaveDialog FSaveDialog;
    std::unique_ptr<translation::Translator> siLL;
};

} // namespace velomet
