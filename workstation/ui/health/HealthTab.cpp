/*
 * Builds the Health tab and its grid model. The tab puts a fixed-width left panel (month combo box
 * over a table) beside the chart, which takes the rest of the width. It reads the current sign
 * from a SignSelection; Activated asks the radar store for that sign's health months, fills the
 * list and loads the first one. A month load empties grid and chart, resets the headers, fetches
 * the month's rows and emits the caption, then hands the same rows to the grid model and the chart
 * and emits them. The model turns each sample into a grid row through the health rules, which also
 * give cell text and colours; texts come from one translation table, applied at creation and on
 * every language change.
 */
#include "workstation/ui/health/HealthTab.h"

#include "common/QtText.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "widgets/WaitCursor.h"

#include "workstation/rules/Palette.h"
#include "workstation/store/RadarReports.h"
#include "workstation/ui/health/HealthChartView.h"
#include "workstation/ui/QtColour.h"
#include "workstation/ui/SignSelection.h"

#include <QAreaSeries>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScatterSeries>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velomet {

namespace {

// Each entry holds a key and its texts in the two languages. setText routes keys by name, so a key
// renamed here must be renamed there too. For the header keys, the single digit after the prefix
// is the column index.
const translation::Entry kEntries[] = {
    // Grid headers before a month is loaded and after a change of language.
    {"asgHealthHeader0", "Day", "Jour"},
    {"asgHealthHeader1", "Hour", "Heure"},
    {"asgHealthHeader2", "VBatt", "VBatt"},
    {"asgHealthHeader3", "LDR", "LDR"},
    {"asgHealthHeader4", "DCount", "ACount"},
    // Legend and the temperature axis.
    {"SeriesVBatt", "V Batt", "Tension (V)"},
    {"SeriesTemp", "Temp", "Temp"},
    {"SeriesLDR", "LDR", "LDR"},
    {"Chart2TemperatureAxis", "Temperature (°C)", "Température (°C)"},
    // Texts looked up in code.
    {"SID_DAY", "Day", "Jour"},
    {"SID_HOUR", "Hour", "Heure"},
    {"SID_VOLTAGE", "Voltage", "Tension"},
    {"SID_VBATT", "Battery Voltage (V)", "Tension batterie (V)"},
    {"SID_BRIGHTNESS", "Brightness", "Luminosité"},
};
// One table serves the constructor, applyLanguage, text() and TranslationTable().
const translation::Table kTable(kEntries);

} // namespace

// Handlers run through widgets::guarded with the tab and Messages, so an exception becomes a
// message box at the handler's edge.
template <class F> void HealthTab::guarded(F&& handler) noexcept { widgets::guarded(this, Messages, handler); }

// ---- Grid model -------------------------------------------------------------------------------

void HealthGridModel::SetRows(const std::vector<HealthRow>& samples)
{
    // The reset brackets the whole replacement, so views drop their old indexes and read the new
    // row count once.
    beginResetModel();
    FRows.clear();
    FRows.reserve(samples.size());
    // Rows keep the samples' order, so grid row i is sample i.
    for (const HealthRow& s : samples)
        FRows.push_back(health::GridRowOf(s));
    endResetModel();
}

void HealthGridModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void HealthGridModel::SetHeader(int column, const QString& text)
{
    // Out-of-range columns are ignored, and an unchanged text emits nothing. fitGrid hangs on
    // headerDataChanged, so the same headers set again by each month load do not refit the
    // columns.
    if (column < 0 || column >= health::ColumnCount || FHeaders[static_cast<std::size_t>(column)] == text)
        return;
    FHeaders[static_cast<std::size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString HealthGridModel::Header(int column) const
{
    if (column < 0 || column >= health::ColumnCount)
        return {};
    return FHeaders[static_cast<std::size_t>(column)];
}

int HealthGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int HealthGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : health::ColumnCount;
}

QVariant HealthGridModel::data(const QModelIndex& index, int role) const
{
    // An index past the rows, for example one from before a reset, yields an empty value.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= FRows.size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The rules write the cell with the current separator, so voltages follow the language.
        return qs(health::CellText(FRows[row], index.column(), FDecimalSeparator));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // CellColour is given every row and the row's position, so a cell's colour can depend on
        // other rows. Without a colour the view's default background stays.
        if (const auto colour = health::CellColour(FRows, row, index.column()))
            return QBrush(ToQColor(*colour));
        return {};
    case Qt::ForegroundRole:
        // Text that stands out from the cell's colour, whatever the palette.
        if (const auto colour = health::CellColour(FRows, row, index.column()))
            return QBrush(ToQColor(palette::TextColourOn(*colour)));
        return {};
    default:
        return {};
    }
}

void HealthGridModel::SetDecimalSeparator(std::string_view separator)
{
    // A repeated separator costs nothing. Otherwise one dataChanged covers every cell for
    // DisplayRole only; it is skipped when there are no rows, because index(-1, …) would be
    // invalid.
    if (separator == FDecimalSeparator)
        return;
    FDecimalSeparator = separator;
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QVariant HealthGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal header text comes from FHeaders; the hidden vertical header and other roles
    // fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Header(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- The tab ----------------------------------------------------------------------------------

const translation::Table& HealthTab::TranslationTable() { return kTable; }

// Order matters: buildControls creates the model and chart that setText writes into, and the
// selection is connected before any sign can be chosen.
HealthTab::HealthTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent)
    : QWidget(parent), FRadar(radar), FDispatcher(dispatcher)
{
    setObjectName("TabHealth");
    buildControls();
    // This selection is a child of the tab, so Qt deletes it with the tab; a later UseSelection
    // only disconnects it.
    UseSelection(*new SignSelection(this));
    // Design texts; the translator switches them when another language is active.
    kTable.apply(translation::English, [this](std::string_view key, std::string_view t) { setText(key, t); });
    // Later language changes arrive here and run applyLanguage inside guarded.
    siLL = std::make_unique<translation::Translator>(FDispatcher, kTable, [this](int language) {
        guarded([&] { applyLanguage(language); });
    });
    // activated fires only on a user choice, not on the setCurrentIndex in Activated, which loads
    // the month itself.
    connect(cbSelectHealthMonth, &QComboBox::activated, this, [this] { cbSelectHealthMonthClick(); });
}

HealthTab::~HealthTab() = default;

void HealthTab::buildControls()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QWidget(this);
    left->setObjectName("PanelHealthLeft");
    FPanelLeft = left;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    auto* bar = new QWidget(left);
    bar->setObjectName("PanelHealthMonth");
    bar->setFixedHeight(widgets::designPixels(*bar, 42));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    cbSelectHealthMonth = new QComboBox(bar);
    cbSelectHealthMonth->setObjectName("cbSelectHealthMonth");
    cbSelectHealthMonth->setEditable(false);
    cbSelectHealthMonth->setFixedWidth(widgets::designPixels(*cbSelectHealthMonth, 169));
    barLayout->addWidget(cbSelectHealthMonth);
    barLayout->addStretch(1);
    leftLayout->addWidget(bar);

    asgHealth = new QTableView(left);
    asgHealth->setObjectName("asgHealth");
    FGridModel = new HealthGridModel(asgHealth);
    asgHealth->setModel(FGridModel);
    QFont gridFont("Tahoma");
    gridFont.setStyleHint(QFont::SansSerif);
    asgHealth->setFont(gridFont);
    asgHealth->verticalHeader()->hide();
    asgHealth->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is 20 design pixels, or the font height plus 4 when that is larger, so a
    // large font is not clipped.
    asgHealth->verticalHeader()->setDefaultSectionSize(
        std::max(widgets::designPixels(*asgHealth, 20), asgHealth->fontMetrics().height() + 4));
    asgHealth->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    asgHealth->horizontalHeader()->setFixedHeight(std::max(widgets::designPixels(*asgHealth, 22),
                                                           asgHealth->horizontalHeader()->sizeHint().height()));
    asgHealth->horizontalHeader()->setHighlightSections(false);
    asgHealth->setEditTriggers(QAbstractItemView::NoEditTriggers);
    asgHealth->setSelectionMode(QAbstractItemView::SingleSelection);
    asgHealth->setWordWrap(false);
    leftLayout->addWidget(asgHealth, 1);
    layout->addWidget(left);
    // Every header text change refits the columns. The call just after it sizes the grid before
    // any header text is set.
    connect(FGridModel, &QAbstractItemModel::headerDataChanged, this, [this] { fitGrid(); });
    fitGrid();

    Chart2 = new HealthChartView(this);
    layout->addWidget(Chart2, 1);
}

void HealthTab::fitGrid()
{
    // The width starts with both frame sides and one vertical scroll bar, so all columns fit even
    // when the scroll bar shows.
    int width = 2 * asgHealth->frameWidth() + asgHealth->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, asgHealth);
    for (int c = 0; c < health::ColumnCount; ++c) {
        // Each column is at least 64 design pixels, or wider when its header needs it. With 64 for
        // each of the five columns, a frame of 1 and a scroll bar of 17, the total is 320 + 2 + 17
        // = 339, so the 353 floor below sets the panel width.
        const int column = std::max(widgets::designPixels(*asgHealth, 64), asgHealth->horizontalHeader()->sectionSizeHint(c));
        asgHealth->setColumnWidth(c, column);
        width += column;
    }
    FPanelLeft->setFixedWidth(std::max(widgets::designPixels(*FPanelLeft, 353), width));
}

// ---- Texts ------------------------------------------------------------------------------------

void HealthTab::applyLanguage(int language)
{
    // The new separator makes the model repaint every voltage in the new form.
    FGridModel->SetDecimalSeparator(translation::decimalSeparator(language));
    kTable.apply(language, [this](std::string_view key, std::string_view t) { setText(key, t); });
    // The axis titles follow the table from the first change of language on; until then (English at
    // creation) the chart keeps its design texts.
    Chart2->SetVBattAxisTitle(qs(kTable.text("SID_VBATT", language)));
    Chart2->SetBrightnessAxisTitle(qs(kTable.text("SID_BRIGHTNESS", language)));
}

void HealthTab::setText(std::string_view key, std::string_view t)
{
    constexpr std::string_view headerKey = "asgHealthHeader";
    // Exactly one character must follow the prefix. "asgHealthHeader3" gives column 3; a non-digit
    // gives a column SetHeader ignores.
    if (key.starts_with(headerKey) && key.size() == headerKey.size() + 1)
        FGridModel->SetHeader(key.back() - '0', qs(t));
    else if (key == "SeriesVBatt")
        Chart2->SeriesVBatt()->setName(qs(t));
    else if (key == "SeriesTemp")
        Chart2->SeriesTemp()->setName(qs(t));
    else if (key == "SeriesLDR")
        Chart2->SeriesLDR()->setName(qs(t));
    else if (key == "Chart2TemperatureAxis")
        Chart2->SetTemperatureAxisTitle(qs(t));
}

// Uses the dispatcher's current language, whereas applyLanguage is given its language.
QString HealthTab::text(std::string_view key) const { return qs(kTable.text(key, FDispatcher.language())); }

// ---- Handlers ---------------------------------------------------------------------------------

void HealthTab::UseSelection(SignSelection& selection)
{
    // Drops every connection from the previous selection to this tab, so only one selection drives
    // it.
    if (FSelection)
        disconnect(FSelection, nullptr, this, nullptr);
    FSelection = &selection;
    connect(FSelection, &SignSelection::CurrentDeviceChanged, this, &HealthTab::CurrentDeviceChanged);
}

// Goes through whichever selection is in use, whose change signal then empties the tab.
void HealthTab::SetCurrentDevice(const std::optional<DeviceRow>& row) { FSelection->Select(row); }

void HealthTab::CurrentDeviceChanged()
{
    // The month list is emptied first, so no month of the previous sign can be loaded for the new
    // one. clearView has just emptied FRows, so the signal sends no rows.
    cbSelectHealthMonth->clear();
    clearView();
    FHealthDataCaption.clear();
    emit HealthRowsChanged(FRows);
}

void HealthTab::clearView()
{
    FRows.clear();
    FGridModel->Clear();
    Chart2->Clear();
}

void HealthTab::Activated()
{
    guarded([this] {
        const int sign = FSelection->CurrentID();
        // Without a current sign, the list and the view stay as they are.
        if (sign < 0)
            return;
        FRadar.UpdateAvailableDatabaseHealthPeriods(sign);
        std::vector<std::string> months;
        // Periods are refreshed for this sign before they are read back.
        FRadar.AssignAvailableDatabasePeriods(PERIOD_HEALTH_MONTHS, months);
        QStringList items;
        for (const std::string& m : months)
            items.append(qs(m));
        cbSelectHealthMonth->clear();
        cbSelectHealthMonth->addItems(items);
        // With no months the index is -1, and loadMonth returns at once.
        cbSelectHealthMonth->setCurrentIndex(items.isEmpty() ? -1 : 0);
        loadMonth();
    });
}

void HealthTab::cbSelectHealthMonthClick()
{
    guarded([this] { loadMonth(); });
}

void HealthTab::loadMonth()
{
    if (cbSelectHealthMonth->currentIndex() < 0)
        return;
    // The wait cursor is restored when the scope ends, on a throw too.
    widgets::WaitCursor hourglass;

    // The view is emptied and empty rows are emitted before the query, so if ReportHealth throws,
    // both this tab and the Data tab stay empty.
    clearView();
    emit HealthRowsChanged(FRows);
    for (int c = 0; c < health::ColumnCount; ++c) {
        const health::HealthColumn& column = health::kHealthColumns[static_cast<std::size_t>(c)];
        // A column with a HeaderKey gets that text in the current language; otherwise its fixed
        // Header text is used.
        FGridModel->SetHeader(c, column.HeaderKey.empty() ? qs(column.Header) : text(column.HeaderKey));
    }

    const std::string item = cbSelectHealthMonth->currentText().toStdString();
    const health::HealthMonth month = health::ParseHealthMonth(item);
    const std::optional<DeviceRow> sign = FSelection->CurrentDevice();
    // Without a sign the store is asked for ID -1.
    std::vector<HealthRow> rows = FRadar.ReportHealth(month.Year, month.Month, sign ? sign->ID : -1);

    // The caption is set and sent even when the month turns out empty.
    FHealthDataCaption = qs(health::HealthDataCaption(sign ? sign->DEV_NAME : std::string(), item));
    emit HealthDataCaptionChanged(FHealthDataCaption);

    // A month without samples on the hour shows no rows at all.
    if (rows.empty())
        return;
    // The title is set only when rows exist, so an empty month keeps the chart title that
    // clearView removed. Grid and chart receive the same vector, and the signal then sends the
    // loaded rows.
    FRows = std::move(rows);
    Chart2->SetTitle(qs(health::HealthChartTitle(month)));
    FGridModel->SetRows(FRows);
    Chart2->SetSamples(FRows);
    emit HealthRowsChanged(FRows);
}

} // namespace velomet
