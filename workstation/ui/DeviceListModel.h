#pragma once
// The sign list as the main window shows it: the rows of TdmRadar::Devices() with a current row.
// DataChange() is raised whenever the current row may have changed: on open, refresh and every move.

#include "workstation/rules/DisplayFormats.h"
#include "workstation/store/RadarData.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

namespace velomet {

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns: a narrow first column without a field that marks the current row, then
    // the shown fields of kDeviceColumns (checked against it at compile time).
    enum Column { ColIndicator, ColName, ColIdent, ColLocation, ColUpdated, ColumnCount };
    static constexpr int IndicatorWidth = 20; // pixels
    // The field record of a column; nullptr for the indicator and outside the grid.
    static const DeviceColumn* ColumnOf(int column);

    explicit DeviceListModel(TdmRadar& radar, QObject* parent = nullptr);

    // Reads the list and makes its first row current. Database errors are thrown; the list then stays
    // as it was.
    void Open();
    void Close();
    bool IsOpen() const { return FOpen; }
    // Reads the list again; the current row stays on the same ID, or at the same position (within the
    // list) when that ID is gone. Does nothing on a closed list.
    void Refresh();
    // Makes the row with this ID current; false, and nothing changes, when no row has it.
    bool Locate(int id);
    // Makes a row current (clamped to the list).
    void MoveTo(int row);
    void First() { MoveTo(0); }

    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // Index of the current row; -1 when there is none.
    int CurrentIndex() const { return FCurrent; }
    // ID of the current row; 0 when there is none (an open empty list).
    int CurrentID() const;
    std::optional<DeviceRow> CurrentDevice() const;
    const std::vector<DeviceRow>& Rows() const { return FRows; }

    // Interface language of the column headers (1 English, 2 French).
    void SetLanguage(int language);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void DataChange();

private:
    void SetCurrent(int row);
    // Index of the row with this ID; -1 when no row has it.
    int RowOf(int id) const;

    TdmRadar& FRadar;
    std::vector<DeviceRow> FRows;
    bool FOpen = false;
    int FCurrent = -1;
    int FLanguage = 1;
};

} // namespace velomet
