#pragma once
// The Health tab: the month list of the current sign, the hourly grid of one month's samples with its
// coloured cells, and the chart of battery voltage, temperature and brightness level. The month list
// is refilled, and the newest month loaded, each time the tab is shown (Activated). A change of sign
// empties the tab, so one sign's samples never stay on screen under another sign's name.

#include "common/Translation.h"
#include "widgets/MessageBoxes.h"
#include "workstation/rules/HealthRules.h"
#include "workstation/store/RadarData.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QTableView;

namespace velomet {

class HealthChartView;
class SignSelection;

// The grid's rows: one per sample, cells as the rules write and colour them.
class HealthGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(const std::vector<HealthRow>& samples);
    void Clear();
    void SetHeader(int column, const QString& text);
    QString Header(int column) const;
    const std::vector<health::HealthGridRow>& Rows() const { return FRows; }
    // The decimal separator of the voltages shown: the interface language's ("." at creation).
    void SetDecimalSeparator(std::string_view separator);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<health::HealthGridRow> FRows;
    std::array<QString, health::ColumnCount> FHeaders;
    std::string FDecimalSeparator = ".";
};

class HealthTab : public QWidget {
    Q_OBJECT
public:
    // radar and dispatcher must outlive the tab.
    HealthTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent = nullptr);
    ~HealthTab() override;

    // The current sign comes from selection (the main window's), asked whenever the tab needs it. At
    // every change of sign the tab empties the month list, the grid and the chart with its title,
    // forgets the data caption and sends empty rows. selection must outlive the tab. Until this is
    // called the tab holds its own selection, set by SetCurrentDevice.
    void UseSelection(SignSelection& selection);
    // A tab on its own selection: the sign whose health is shown (none: no sign), a change of sign.
    void SetCurrentDevice(const std::optional<DeviceRow>& row);

    // The tab was shown: refills the month list of the current sign, selects the newest month and
    // loads it. Does nothing without a current sign. Errors are shown, never thrown.
    void Activated();

    // Loads the chosen month (the month list's click). Does nothing when no month is chosen.
    // Errors are shown, never thrown; the grid and chart are then empty.
    void cbSelectHealthMonthClick();

    // The last caption sent: sign name " - " month; empty before a load and after a change of sign.
    const QString& HealthDataCaption() const { return FHealthDataCaption; }
    // The samples of the loaded month, in time order.
    const std::vector<HealthRow>& Rows() const { return FRows; }

    // The tab's translation table: grid headers, legend and axis titles, SID_ texts.
    static const translation::Table& TranslationTable();

    // Button texts of the error box shown at the edge of a handler.
    widgets::MessageTexts Messages;

    QComboBox* MonthList() const { return cbSelectHealthMonth; }
    QTableView* Grid() const { return asgHealth; }
    HealthGridModel* GridModel() const { return FGridModel; }
    HealthChartView* Chart() const { return Chart2; }

signals:
    // The data caption for the Data tab after a month load.
    void HealthDataCaptionChanged(const QString& caption);
    // The samples for the Data tab: those of the loaded month; empty when a load starts and after a
    // change of sign.
    void HealthRowsChanged(const std::vector<HealthRow>& rows);

private:
    void buildControls();
    // Column widths of the design scaled with the font and widened to their headers; the left panel
    // as wide as the grid then needs.
    void fitGrid();
    void applyLanguage(int language);
    void setText(std::string_view key, std::string_view text);
    QString text(std::string_view key) const;
    void loadMonth();
    void clearView();
    void CurrentDeviceChanged();
    template <class F> void guarded(F&& handler) noexcept;

    TdmRadar& FRadar;
    translation::Dispatcher& FDispatcher;
    std::unique_ptr<translation::Translator> siLL;

    SignSelection* FSelection = nullptr;
    std::vector<HealthRow> FRows;
    QString FHealthDataCaption;

    QWidget* FPanelLeft = nullptr;
    QComboBox* cbSelectHealthMonth = nullptr;
    QTableView* asgHealth = nullptr;
    HealthGridModel* FGridModel = nullptr;
    HealthChartView* Chart2 = nullptr;
};

} // namespace velomet
