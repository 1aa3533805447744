/*
 * Builds the Data tab: a raw list and a health list side by side, each under a strip with a
 * caption and an export button. The raw model is opened on the current report only while the tab
 * is active, and the report it shows is kept in FListReport for export; health rows are pushed in
 * by SetHealthRows. Export actions ask for a file name, build a SheetSource and hand it to
 * xlsx::ExportWorkbook, turning its errors into translated messages. A language change sets both
 * models' decimal separator and the two captions.
 */
#include "workstation/ui/data/DataTab.h"

#include "workstation/ui/ElidedLabel.h"

#include "common/QtText.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "widgets/Text.h"
#include "widgets/WaitCursor.h"
#include "workstation/ui/data/DataModels.h"
#include "workstation/rules/DisplayFormats.h"
#include "workstation/ui/data/XlsxExport.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace velomet {

namespace {

// Each entry gives a key with its English and French texts; the label keys carry the captions'
// texts, and the SID_ keys are texts read through Text.
constexpr translation::Entry siLLEntries[] = {
    {"LabelRawDataDescr", "No report have been generated", "Aucun rapport de généré"},
    {"LabelHealthDataDescr", "No health period has been selected", "Aucune période sélectionnée"},
    {"SID_NO_REPORT_GENERATED", "No report have been generated", "Aucun rapport de généré"},
    {"SID_NO_HEALTH_PERIOD_SELECTED", "No health period has been selected", "Aucune période sélectionnée"},
    {"SID_DATA", "Data", "Données"},
    {"SaveExcelDialog.Filter", "Excel File|*.xlsx", "Fichier Excel|*.xlsx"},
    {"SID_TOO_MANY_RECORDS", "The list holds %1 records, more than a sheet holds (%2): nothing was exported.",
     "La liste compte %1 enregistrements, plus qu'une feuille n'en contient (%2) : rien n'a été exporté."},
};

// Sizes in design pixels, scaled by widgets::designPixels to the widget they are used on.
constexpr int kStripHeight = 41;
constexpr int kRawListWidth = 601;
constexpr int kHealthListWidth = 715;
constexpr int kFixedColumnWidth = 20;

// "Description|mask|Description|mask" as a Qt name filter: "Description (mask);;...".
QString nameFilter(const QString& pairs)
{
    // Example: "Excel File|*.xlsx" gives "Excel File (*.xlsx)"; an unpaired trailing part is
    // dropped, and semicolons in a mask become the spaces that separate Qt's patterns.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

QString standardSaveDialog(QWidget* parent, const QString& folder, const QString& filter)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(folder);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true); // an existing file is replaced without a question
    // An empty name means the dialog was cancelled; callers then do nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The export buttons' picture: a sheet with a green title band and grid lines.
QIcon exportIcon()
{
    // Drawn at a fixed 24 pixels; makeButton sets the size the icon is shown at.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect sheet(3, 2, 18, 20);
    p.fillRect(sheet, QColor(255, 255, 255));
    p.fillRect(QRect(sheet.left(), sheet.top(), sheet.width(), 5), QColor(33, 115, 70));
    p.setPen(QColor(150, 170, 160));
    for (int y = sheet.top() + 9; y < sheet.bottom(); y += 4)
        p.drawLine(sheet.left() + 1, y, sheet.right() - 1, y);
    for (int x = sheet.left() + 6; x < sheet.right(); x += 6)
        p.drawLine(x, sheet.top() + 5, x, sheet.bottom() - 1);
    p.setPen(QColor(33, 115, 70));
    p.drawRect(sheet.adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// Widest text of a column's cells: the times in their display form; numbers are narrower than their
// headers.
QString widestCell(const DataColumn& column)
{
    // Only date-time columns are measured; the others rely on their design width and their header.
    if (column.kind != DataCellKind::DateTime)
        return {};
    // A sample time whose formatted text serves only to measure the column's widest value.
    const DateTime widest{2088, 8, 28, 18, 58, 58};
    // Each column is measured with the same formatter its cells are shown with.
    return qs(std::string_view(column.field) == "CAPTURED_TIME" ? FormatCapturedTime(widest) : FormatHealthDate(widest));
}

// The design widths made to follow the font, and never narrower than a header or a time of the column.
// Returns the width of the columns together, the fixed first column included.
int fitColumns(QTableView* grid, const DataColumn* columns, std::size_t count)
{
    // The vertical header is the fixed first column; the row height is the font's height plus 6.
    const int fixed = widgets::designPixels(*grid, kFixedColumnWidth);
    grid->verticalHeader()->setFixedWidth(fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The item delegate's margins beside a cell's text, and the grid line.
    const int cellMargins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    // Example for cellMargins: a focus-frame margin of 2 gives 2 * (2 + 1) + 1 = 7 pixels.
    int total = fixed;
    for (std::size_t c = 0; c < count; ++c) {
        const QString widest = widestCell(columns[c]);
        // The widest of three wins: the scaled design width, the header's own size hint, and the
        // measured time with its margins.
        const int width = std::max({widgets::designPixels(*grid, columns[c].width),
                                    grid->horizontalHeader()->sectionSizeHint(int(c)),
                                    widest.isEmpty() ? 0 : grid->fontMetrics().horizontalAdvance(widest) + cellMargins});
        grid->setColumnWidth(int(c), width);
        total += width;
    }
    return total;
}

QTableView* makeGrid(QAbstractItemModel* model, const char* name, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setModel(model);
    // Read-only lists where a click selects one whole row.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->setCornerButtonEnabled(false);
    // Row heights are fixed, so the view never measures the rows it does not show.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Columns keep the widths fitColumns gives them, the last one included.
    QHeaderView* header = grid->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    return grid;
}

QToolButton* makeButton(QAction* action, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int icon = widgets::designPixels(*button, 24);
    button->setIconSize(QSize(icon, icon));
    const int side = widgets::designPixels(*button, 33);
    button->setFixedSize(side, side);
    button->setAutoRaise(true);
    return button;
}

// A long caption never widens the list: it is cut with "…", whole in its tooltip.
QLabel* makeCaption(const char* name, QWidget* parent)
{
    // ElidedLabel does the cutting; callers see a plain QLabel.
    QLabel* label = new ElidedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

const translation::Table DataTab::siLLTable{siLLEntries};

DataTab::DataTab(translation::Dispatcher& dispatcher, QWidget* parent) : QWidget(parent)
{
    // The components exist before the translator, whose callback sets texts on the captions and
    // models.
    CreateComponents();
    siLL = std::make_unique<translation::Translator>(dispatcher, siLLTable,
                                                     [this](int language) { siLLChangeLanguage(language); });
}

DataTab::~DataTab() = default;

// Every slot body goes through widgets::guarded with this tab and Messages, and the wrapper itself
// never throws.
template <class F> void DataTab::guarded(F&& handler) noexcept { widgets::guarded(this, Messages, handler); }

void DataTab::CreateComponents()
{
    setObjectName(QStringLiteral("TabData"));
    FRawData = new RawDataModel(this);
    FHealthData = new HealthDataModel(this);
    // A read failure queued by the raw model is shown as an error, through the same guard as the
    // actions.
    connect(FRawData, &RawDataModel::ReadFailed, this, [this](const QString& message) {
        guarded([&] { widgets::ShowError(this, Messages, message); });
    });

    // Both actions carry only an icon; their triggers run the export through the guard.
    acnExportRawData = new QAction(exportIcon(), QString(), this);
    acnExportRawData->setObjectName(QStringLiteral("acnExportRawData"));
    connect(acnExportRawData, &QAction::triggered, this,
            [this] { guarded([this] { acnExportRawDataExecute(); }); });
    acnExportHealthData = new QAction(exportIcon(), QString(), this);
    acnExportHealthData->setObjectName(QStringLiteral("acnExportHealthData"));
    connect(acnExportHealthData, &QAction::triggered, this,
            [this] { guarded([this] { acnExportHealthDataExecute(); }); });

    // A list as wide as its design, or as its columns with a scroll bar beside them where they are wider.
    auto column = [this](QLabel*& label, const char* labelName, QToolButton*& button, QAction* action,
                         const char* buttonName, QTableView*& grid, QAbstractItemModel* model,
                         const DataColumn* columns, std::size_t count, const char* gridName, int designWidth) {
        // Each list is a box: the caption strip on top, the grid taking the rest of the height.
        auto* box = new QWidget(this);
        auto* strip = new QWidget(box);
        strip->setFixedHeight(widgets::designPixels(*strip, kStripHeight));
        label = makeCaption(labelName, strip);
        // The caption starts in English; siLLChangeLanguage replaces it with the current
        // language's text.
        label->setText(qs(siLLTable.text(labelName, translation::English)));
        button = makeButton(action, buttonName, strip);
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(6, 4, 4, 4);
        stripLayout->addWidget(label, 1);
        stripLayout->addWidget(button);
        grid = makeGrid(model, gridName, box);
        // The columns' width plus both frame edges and a vertical scroll bar, so all columns fit
        // beside the bar.
        const int columnsWidth = fitColumns(grid, columns, count) + 2 * grid->frameWidth() +
                                 grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(strip);
        layout->addWidget(grid, 1);
        return std::pair{box, std::max(widgets::designPixels(*grid, designWidth), columnsWidth)};
    };
    const auto [raw, rawWidth] =
        column(LabelRawDataDescr, "LabelRawDataDescr", SpeedButton1, acnExportRawData, "SpeedButton1",
               DBAdvGridRawData, FRawData, kRawDataColumns.data(), kRawDataColumns.size(), "DBAdvGridRawData",
               kRawListWidth);
    const auto [health, healthWidth] =
        column(LabelHealthDataDescr, "LabelHealthDataDescr", SpeedButton2, acnExportHealthData, "SpeedButton2",
               DBAdvGridHealhtData, FHealthData, kHealthDataColumns.data(), kHealthDataColumns.size(),
               "DBAdvGridHealhtData", kHealthListWidth);
    // The raw list keeps its width at the left; the health list takes its width at the right and gives
    // way first when the tab is narrower than both.
    raw->setFixedWidth(rawWidth);
    // Example: a width of 715 pixels gives the health list a minimum of 357.
    health->setMinimumWidth(healthWidth / 2);
    health->setMaximumWidth(healthWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(raw);
    // The stretch takes any room beyond the health list's maximum width, keeping that list at the
    // right.
    layout->addStretch(1);
    layout->addWidget(health, 1000); // takes the room first, up to its width
}

QString DataTab::Text(const char* key) const { return qs(siLL->text(key)); }

void DataTab::siLLChangeLanguage(int language)
{
    // Both models take the language's decimal separator and repaint their numbers.
    const std::string separator(translation::decimalSeparator(language));
    FRawData->SetDecimalSeparator(separator);
    FHealthData->SetDecimalSeparator(separator);
    // Only the two caption keys have a widget; the other keys are read when needed through Text.
    siLLTable.apply(language, [this](std::string_view key, std::string_view text) {
        if (key == "LabelRawDataDescr")
            LabelRawDataDescr->setText(qs(text));
        else if (key == "LabelHealthDataDescr")
            LabelHealthDataDescr->setText(qs(text));
    });
}

void DataTab::Activated()
{
    guarded([this] {
        // The previous window is released first, so a missing report, or one that fails to open,
        // leaves the list empty and FListReport null.
        FRawData->Close();
        FListReport.reset();
        if (!FReport)
            return;
        widgets::WaitCursor wait;
        // FListReport is set only after Open returns, so it names the report whose rows the list
        // shows and the raw export writes.
        FRawData->Open(FReport->OpenRawData());
        FListReport = FReport;
    });
}

void DataTab::Deactivated()
{
    // The window and its cached blocks are freed while the tab is hidden.
    FRawData->Close();
    FListReport.reset();
}

// Only stored; the list shows it at the next Activated.
void DataTab::SetReport(std::shared_ptr<ReportResult> report) { FReport = std::move(report); }

void DataTab::SetRawDataCaption(const QString& text) { LabelRawDataDescr->setText(text); }

void DataTab::SetHealthDataCaption(const QString& text) { LabelHealthDataDescr->setText(text); }

void DataTab::SetHealthRows(std::vector<HealthRow> rows) { FHealthData->SetRows(std::move(rows)); }

void DataTab::ResetCaptions()
{
    // The no-report texts come in the current language.
    LabelRawDataDescr->setText(Text("SID_NO_REPORT_GENERATED"));
    LabelHealthDataDescr->setText(Text("SID_NO_HEALTH_PERIOD_SELECTED"));
}

void DataTab::SetSaveDialog(SaveDialog dialog) { FSaveDialog = std::move(dialog); }

QString DataTab::AskFileName()
{
    const QString filter = nameFilter(Text("SaveExcelDialog.Filter"));
    // A dialog set by SetSaveDialog replaces the file dialog and gets the same folder and filter.
    QString name = FSaveDialog ? FSaveDialog(this, FExportFolder, filter) : standardSaveDialog(this, FExportFolder, filter);
    // Example: "report" becomes "report.xlsx"; "report.csv" keeps its suffix.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xlsx");
    return name;
}

namespace {

// Turns the library's exceptions into runtime_errors whose text is in the given language.
void exportWorkbook(const QString& fileName, const std::string& sheetName, const xlsx::SheetSource& source,
                    const QString& tooManyText, int language)
{
    try {
        xlsx::ExportWorkbook(fileName.toStdString(), sheetName, source);
    } catch (const xlsx::WriteError& e) {
        throw std::runtime_error(e.message(language));
    } catch (const xlsx::TooManyRecords& e) {
        // Counts are grouped by the language's locale; %1 is the record count, %2 is kMaxRecords.
        const QLocale locale(language == translation::French ? QLocale::French : QLocale::English);
        throw std::runtime_error(tooManyText.arg(locale.toString(qulonglong(e.records())),
                                                 locale.toString(qulonglong(xlsx::kMaxRecords)))
                                     .toStdString());
    }
}

} // namespace

void DataTab::acnExportRawDataExecute()
{
    const QString fileName = AskFileName();
    // A cancelled dialog ends the export before any sheet is built.
    if (fileName.isEmpty())
        return;
    widgets::WaitCursor wait;
    // Every record of the list shown, else the header row alone.
    const xlsx::SheetSource source = FListReport ? xlsx::RawDataSheet(FListReport) : xlsx::EmptyRawDataSheet();
    // The sheet is named by SID_DATA in the current language.
    exportWorkbook(fileName, siLL->text("SID_DATA"), source, Text("SID_TOO_MANY_RECORDS"), siLL->language());
}

void DataTab::acnExportHealthDataExecute()
{
    const QString fileName = AskFileName();
    if (fileName.isEmpty())
        return;
    widgets::WaitCursor wait;
    // HealthDataSheet takes its rows by value, so the model's rows are copied and stay as they
    // are.
    exportWorkbook(fileName, siLL->text("SID_DATA"), xlsx::HealthDataSheet(FHealthData->Rows()),
                   Text("SID_TOO_MANY_RECORDS"), siLL->language());
}

} // namespace velomet
