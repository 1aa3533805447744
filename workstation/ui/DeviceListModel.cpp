/*
 * Presents the sign rows read from TdmRadar as a read-only Qt table with one current row, kept
 * apart from any view selection. Open and Refresh replace the whole row vector inside a model
 * reset and then emit DataChange. Locate and MoveTo go through SetCurrent, which repaints only the
 * indicator cells of the old and new rows. FCurrent is -1 only when the list is empty or closed,
 * and is otherwise a valid index into FRows; CurrentID, CurrentDevice and data rely on that.
 */
#include "workstation/ui/DeviceListModel.h"

#include "widgets/Text.h"

#include <QString>

#include <algorithm>

namespace velomet {

namespace {

// Maps a model column to its kDeviceGridColumns entry, shifted by one for the indicator: ColName
// reads entry 0 and ColIdent entry 1. Being constexpr lets the static_asserts below check the
// column order at compile time.
constexpr bool gridShows(DeviceListModel::Column column, std::string_view field)
{
    return kDeviceGridColumns[column - DeviceListModel::ColName]->field == field;
}
// One column more than the field table, for the indicator, which has no field.
static_assert(DeviceListModel::ColumnCount == 1 + kDeviceGridColumns.size());
static_assert(gridShows(DeviceListModel::ColName, "DEV_NAME") && gridShows(DeviceListModel::ColIdent, "DEV_IDENT") &&
              gridShows(DeviceListModel::ColLocation, "RADARLOCATION") &&
              gridShows(DeviceListModel::ColUpdated, "UPDATED_DATE"));

} // namespace

const DeviceColumn* DeviceListModel::ColumnOf(int column)
{
    // The indicator column, negative columns and columns past the grid give nullptr; column 4
    // (ColUpdated) reads entry 3.
    return column >= ColName && column < ColumnCount ? kDeviceGridColumns[static_cast<std::size_t>(column - ColName)]
                                                     : nullptr;
}

DeviceListModel::DeviceListModel(TdmRadar& radar, QObject* parent) : QAbstractTableModel(parent), FRadar(radar) {}

void DeviceListModel::Open()
{
    // The rows are read before the reset begins, so if Devices() throws, the model and its views
    // keep the old rows and no reset is left half done.
    std::vector<DeviceRow> rows = FRadar.Devices();
    beginResetModel();
    FRows = std::move(rows);
    FOpen = true;
    // The first row becomes current, or none on an empty list.
    FCurrent = FRows.empty() ? -1 : 0;
    endResetModel();
    // Emitted after endResetModel, so listeners see the new rows and current index.
    emit DataChange();
}

void DeviceListModel::Close()
{
    beginResetModel();
    FRows.clear();
    FOpen = false;
    FCurrent = -1;
    endResetModel();
}

void DeviceListModel::Refresh()
{
    if (!FOpen)
        return;
    // Both are taken before the rows are replaced, since CurrentID reads the old FRows.
    const int id = CurrentID();
    const int position = FCurrent;
    std::vector<DeviceRow> rows = FRadar.Devices();
    beginResetModel();
    FRows = std::move(rows);
    // A position of -1 means there was no current row, so no ID is looked up and CurrentID's 0 is
    // never searched for.
    const int found = position >= 0 ? RowOf(id) : -1;
    // Example: the current row was position 7 with ID 42. If 42 is now at row 3, row 3 becomes
    // current; if 42 is gone and 5 rows remain, the clamp gives row 4.
    if (FRows.empty())
        FCurrent = -1;
    else if (found >= 0)
        FCurrent = found;
    else
        FCurrent = std::clamp(position, 0, RecordCount() - 1);
    endResetModel();
    emit DataChange();
}

int DeviceListModel::RowOf(int id) const
{
    // Linear search; if IDs repeat, the first matching row wins.
    const auto it = std::find_if(FRows.begin(), FRows.end(), [id](const DeviceRow& r) { return r.ID == id; });
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

bool DeviceListModel::Locate(int id)
{
    const int row = RowOf(id);
    if (row < 0)
        return false;
    SetCurrent(row);
    return true;
}

void DeviceListModel::MoveTo(int row)
{
    if (FRows.empty())
        return;
    // The clamp keeps First() and any too-large or negative row in range. An empty list returns
    // earlier because the range 0 to -1 would be empty.
    SetCurrent(std::clamp(row, 0, RecordCount() - 1));
}

void DeviceListModel::SetCurrent(int row)
{
    const int old = FCurrent;
    FCurrent = row;
    // Only the indicator column depends on the current row, so only the old and new indicator
    // cells are repainted; old is -1 when there was no current row.
    if (old != row) {
        if (old >= 0 && old < RecordCount())
            emit dataChanged(index(old, ColIndicator), index(old, ColIndicator));
        emit dataChanged(index(row, ColIndicator), index(row, ColIndicator));
    }
    // Emitted even when the row stays the same, so listeners re-check after every move.
    emit DataChange();
}

// Returns 0 rather than -1 when there is no current row.
int DeviceListModel::CurrentID() const { return FCurrent >= 0 ? FRows[static_cast<std::size_t>(FCurrent)].ID : 0; }

std::optional<DeviceRow> DeviceListModel::CurrentDevice() const
{
    if (FCurrent < 0)
        return std::nullopt;
    return FRows[static_cast<std::size_t>(FCurrent)];
}

void DeviceListModel::SetLanguage(int language)
{
    if (language == FLanguage)
        return;
    FLanguage = language;
    // Every header section is marked changed so views fetch the labels again in the new language.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RecordCount(); }

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, a row past the end, or any role other than display and tooltip gives an
    // empty variant.
    if (!index.isValid() || index.row() >= RecordCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // The indicator column shows its mark only on the current row and never has a tooltip.
    if (index.column() == ColIndicator)
        return index.row() == FCurrent && role == Qt::DisplayRole ? QStringLiteral("\u25B8") : QString();
    // Cells are plain text: item views draw the display role as it stands, cut with "…" when too
    // long; the tooltip holds the whole text, word-wrapped.
    const QString text =
        QString::fromStdString(ColumnOf(index.column())->text(FRows[static_cast<std::size_t>(index.row())],
                                                              translation::decimalSeparator(FLanguage)));
    return role == Qt::ToolTipRole ? widgets::wrappedToolTip(text) : text;
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections outside the grid fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == ColIndicator)
        return QString();
    return QString::fromStdString(DeviceColumnLabel(*ColumnOf(section), FLanguage));
}

} // namespace velomet
