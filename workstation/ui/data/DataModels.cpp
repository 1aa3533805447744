/*
 * Serves the Data tab's two lists to Qt views. RawDataModel holds a window on the report working
 * table and reads it in blocks of kBlockRows rows only when data asks for a row. It keeps up to
 * kCachedBlocks of those blocks, most recently used first. HealthDataModel keeps its rows in a
 * vector. Both format cells at paint time with the current decimal separator, so changing the
 * separator only repaints.
 */
#include "workstation/ui/data/DataModels.h"

#include "common/QtText.h"

#include <QMetaObject>

#include <algorithm>
#include <climits>
#include <exception>

namespace velomet {

namespace {

template <std::size_t N>
QVariant headerOf(const std::array<DataColumn, N>& columns, int section, Qt::Orientation orientation, int role)
{
    // The fixed first column has no field and no text.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(N))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(columns[std::size_t(section)].field);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

template <std::size_t N> QVariant alignmentOf(const std::array<DataColumn, N>& columns, int column)
{
    // Number columns are right-aligned and all others left-aligned, each vertically centred.
    const bool number = columns[std::size_t(column)].kind == DataCellKind::Number;
    return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
}

} // namespace

// ---- raw readings ----------------------------------------------------------------------------------

RawDataModel::RawDataModel(QObject* parent) : QAbstractTableModel(parent) {}

RawDataModel::~RawDataModel() = default;

void RawDataModel::Open(std::unique_ptr<ReportRawDataWindow> window)
{
    // The reset tells views to drop every index before the old window and its cached blocks go.
    beginResetModel();
    FBlocks.clear();
    FWindow = std::move(window);
    // Qt rows are int, so a larger table shows its first INT_MAX rows only.
    FRowCount = FWindow ? std::min<std::size_t>(FWindow->RowCount(), INT_MAX) : 0;
    // Clearing FFailed lets the new window read again and report its own first failure.
    FFailed = false;
    endResetModel();
}

void RawDataModel::Close() { Open(nullptr); }

std::size_t RawDataModel::CachedRows() const
{
    std::size_t n = 0;
    for (const auto& block : FBlocks)
        n += block.second.size();
    return n;
}

int RawDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRowCount); }

int RawDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kRawDataColumns.size());
}

const RawDataRow* RawDataModel::Row(std::size_t row) const
{
    if (!FWindow || row >= FRowCount)
        return nullptr;
    // Example: row 600 lies in block 2 (rows 512 to 767), at offset 600 % 256 = 88.
    const std::size_t block = row / kBlockRows;
    auto it = std::find_if(FBlocks.begin(), FBlocks.end(), [&](const auto& b) { return b.first == block; });
    if (it == FBlocks.end()) {
        // After one failure no block is read until the next Open; uncached rows show empty.
        if (FFailed)
            return nullptr;
        try {
            FBlocks.emplace_front(block, FWindow->Rows(block * kBlockRows, kBlockRows));
        } catch (const std::exception& e) {
            // Called while a view paints: the error is reported from the event loop, once.
            FFailed = true;
            // The signal is queued from a const method, so constness is cast away for emit.
            auto* self = const_cast<RawDataModel*>(this);
            QMetaObject::invokeMethod(
                self, [self, message = QString::fromUtf8(e.what())] { emit self->ReadFailed(message); },
                Qt::QueuedConnection);
            return nullptr;
        }
        // The new block went in front, so the one dropped from the back is the least recently
        // used.
        if (FBlocks.size() > kCachedBlocks)
            FBlocks.pop_back();
        it = FBlocks.begin();
    } else if (it != FBlocks.begin()) {
        // A hit moves its block to the front without copying its rows.
        FBlocks.splice(FBlocks.begin(), FBlocks, it);
        it = FBlocks.begin();
    }
    const std::size_t offset = row % kBlockRows;
    // A block read short leaves its missing rows empty.
    return offset < it->second.size() ? &it->second[offset] : nullptr;
}

QVariant RawDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= int(kRawDataColumns.size()))
        return {};
    // Alignment is answered without reading any row.
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(kRawDataColumns, index.column());
    if (role != Qt::DisplayRole)
        return {};
    const RawDataRow* r = Row(std::size_t(index.row()));
    return r ? qs(RawDataText(*r, std::size_t(index.column()), FDecimalSeparator)) : QVariant();
}

QVariant RawDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return headerOf(kRawDataColumns, section, orientation, role);
}

void RawDataModel::SetDecimalSeparator(const std::string& separator)
{
    FDecimalSeparator = separator;
    // Every cell is redrawn; an empty model is skipped, as index(-1, ...) would be invalid.
    if (FRowCount > 0)
        emit dataChanged(index(0, 0), index(int(FRowCount) - 1, columnCount() - 1), {Qt::DisplayRole});
}

// ---- health samples --------------------------------------------------------------------------------

HealthDataModel::HealthDataModel(QObject* parent) : QAbstractTableModel(parent) {}

void HealthDataModel::SetRows(std::vector<HealthRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

int HealthDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }

int HealthDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kHealthDataColumns.size());
}

QVariant HealthDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= FRows.size() || index.column() >= int(kHealthDataColumns.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(kHealthDataColumns, index.column());
    if (role != Qt::DisplayRole)
        return {};
    return qs(HealthDataText(FRows[std::size_t(index.row())], std::size_t(index.column()), FDecimalSeparator));
}

QVariant HealthDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return headerOf(kHealthDataColumns, section, orientation, role);
}

void HealthDataModel::SetDecimalSeparator(const std::string& separator)
{
    FDecimalSeparator = separator;
    // Same redraw as the raw list's; the rows themselves need no change.
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, columnCount() - 1), {Qt::DisplayRole});
}

} // namespace velomet
