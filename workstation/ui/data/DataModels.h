#pragma once
// Read-only table models of the Data tab's two lists. The raw list reads the report working table a
// block of rows at a time, only for the rows a view asks for, and keeps a few blocks; the health list
// is one month of hourly samples, held whole.

#include "workstation/rules/DataLists.h"
#include "workstation/store/RadarData.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace velomet {

class RawDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::size_t kBlockRows = 256; // rows read at once
    static constexpr std::size_t kCachedBlocks = 8;  // blocks kept, the least recently used dropped

    explicit RawDataModel(QObject* parent = nullptr);
    ~RawDataModel() override;

    // Shows the rows of an open window on the working table (null: no rows).
    void Open(std::unique_ptr<ReportRawDataWindow> window);
    // No rows; the window is released.
    void Close();
    bool IsOpen() const { return FWindow != nullptr; }
    // Rows held in memory at the moment.
    std::size_t CachedRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The decimal separator of the numbers shown ("." at creation).
    void SetDecimalSeparator(const std::string& separator);

signals:
    // A read failed while a view asked for rows: the rows show empty. Raised once per Open, queued.
    void ReadFailed(const QString& message);

private:
    const RawDataRow* Row(std::size_t row) const;

    std::string FDecimalSeparator = ".";
    std::unique_ptr<ReportRawDataWindow> FWindow;
    std::size_t FRowCount = 0;
    mutable std::list<std::pair<std::size_t, std::vector<RawDataRow>>> FBlocks; // most recent first
    mutable bool FFailed = false;
};

class HealthDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HealthDataModel(QObject* parent = nullptr);

    void SetRows(std::vector<HealthRow> rows);
    const std::vector<HealthRow>& Rows() const { return FRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The decimal separator of the numbers shown ("." at creation).
    void SetDecimalSeparator(const std::string& separator);

private:
    std::string FDecimalSeparator = ".";
    std::vector<HealthRow> FRows;
};

} // namespace velomet
