/*
 * Builds the report tab's controls once in the constructor, in English. Their texts are replaced
 * whenever the translator reports a language change. For each sign, Activated reads the periods on
 * record once. It sets both dates, and PeriodTypeClick then fills the quick-selection list through
 * dmRadar. QuickSelectPeriodClick turns the chosen entry into the two dates. "Show" collects the
 * controls into a request, queries dmRadar, hands the chart model to Chart1 and publishes the
 * report through signals; a change of sign clears chart and report and re-arms the period load.
 * Handlers run inside guarded, so any error ends in the error box.
 */
#include "workstation/ui/report/ReportTab.h"

#include "common/QtText.h"
#include "widgets/CalendarLanguage.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "workstation/rules/ReportChartModel.h"
#include "workstation/rules/ReportPeriods.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/SignSelection.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velomet {

namespace {

// Each entry is a key, its English text and its French text. Keys ending in ".Items" hold
// newline-separated lists whose order gives the button ids or combo indexes. Only the keys with a
// setter in applyLanguage relabel controls; SID_ keys are read through text() or siLL.
constexpr translation::Entry Entries[] = {
    {"rgSelectReportPeriodType", "Period", "Période"},
    {"rgSelectReportPeriodType.Items", "Custom\nDays (60)\nWeeks\nMonths\nYears",
     "Personnalisé\nJours (60)\nSemaines\nMois\nAnnées"},
    {"LabelQuickSelect", "Quick Selection", "Sélection rapide"},
    {"LabelFrom", "From", "De"},
    {"LabelTo", "To", "à"},
    {"rgReportDirection", "Direction", "Direction"},
    {"rgReportDirection.Items", "Approaching\nReceding\nBoth", "Approchant\nS'éloignant\nTout"},
    {"cbSelectGraphicReport.Items",
     "Number of Vehicles as a Function of Time\n"
     "Number of Over speeding Vehicles as a Function of Time\n"
     "Number of Vehicles as a Function of Day\n"
     "Number of Over speeding Vehicles as a Function of Day\n"
     "Speeds as a Function of Time\n"
     "Speeds as a Function of Day\n"
     "Speed percentiles",
     "Nombre de véhicules en fonction de l'heure\n"
     "Nombre de véhicules qui dépasse la vitesse en fonction de l'heure\n"
     "Nombre de véhicules en fonction du jour\n"
     "Nombre de véhicules qui dépasse la vitesse en fonction du jour\n"
     "Vitesses en fonction de l'heure\n"
     "Vitesses en fonction du jour\n"
     "Vitesse percentile"},
    {"acnCreateReport", "Show", "Afficher"},
    {"acnPrintReport", "Print", "Impression"},
    {"SID_LOADING_DATA", "Loading data for the selected period.", "Chargement des données pour la période sélectionnée."},
    {"SID_TO", "to", "à"},
};
constexpr translation::Table Table{Entries};

// Splits the English text of key into captions, e.g. "rgReportDirection.Items" gives Approaching,
// Receding and Both, which become ids 0, 1 and 2.
QStringList items(std::string_view key) { return qs(Table.text(key, translation::English)).split(u'\n'); }

// Only year, month and day cross between the two types; DateTime carries no time here.
QDate toQDate(const DateTime& d) { return QDate(d.year, d.month, d.day); }
DateTime fromQDate(const QDate& d) { return DateTime{d.year(), d.month(), d.day()}; }

// The display format is fixed, so dates look the same in every language. The width is the design's
// 120 pixels or what the widget itself needs, whichever is larger.
QDateEdit* datePicker(QWidget* parent, const char* name, translation::Dispatcher& dispatcher)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    edit->setMinimumWidth(std::max(widgets::designPixels(*edit, 120), edit->minimumSizeHint().width()));
    widgets::followInterfaceLanguage(*edit, dispatcher);
    return edit;
}

// A group of radio buttons, ids 0.., filled column by column.
QGroupBox* radioGroup(QWidget* parent, const char* name, const QStringList& captions, int columns, QButtonGroup*& group)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    group = new QButtonGroup(box);
    // Rows are rounded up so every caption gets a cell. With 5 period captions in 2 columns, rows
    // = (5 + 1) / 2 = 3: ids 0 to 2 fill column 0 and ids 3 and 4 fill column 1. With 3 direction
    // captions in 3 columns, rows = 1 and all three sit in one row.
    const int rows = (static_cast<int>(captions.size()) + columns - 1) / columns;
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], box);
        group->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
    // captions must not be empty, since button 0 is looked up and checked unconditionally.
    group->button(0)->setChecked(true);
    return box;
}

// A button of the design's size at least, wider where its text in the active language needs it.
class ActionButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // The design's 100 by 36 pixels is the floor; a longer translated text widens the button past
    // it.
    QSize sizeHint() const override
    {
        return QToolButton::sizeHint().expandedTo(
            QSize(widgets::designPixels(*this, 100), widgets::designPixels(*this, 36)));
    }
    // Making the minimum equal the hint keeps layouts from squeezing the button below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* actionButton(QWidget* parent, QAction* action)
{
    auto* button = new ActionButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Fixed vertical policy pins the height to the hint's height.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

} // namespace

const translation::Table& ReportTab::TranslationTable() { return Table; }

// dmRadar and FDispatcher are references, so both objects must outlive the tab.
ReportTab::ReportTab(TdmRadar& radar, translation::Dispatcher& dispatcher, QWidget* parent)
    : QWidget(parent), dmRadar(radar), FDispatcher(dispatcher)
{
    setObjectName(QStringLiteral("TabChart"));
    buildControls();
    // The tab starts on a selection it owns as a Qt child; UseSelection can later switch it to
    // another one.
    UseSelection(*new SignSelection(this));
    // Created after buildControls because its callback, applyLanguage, writes to the controls.
    siLL = std::make_unique<translation::Translator>(FDispatcher, Table, [this](int language) { applyLanguage(language); });
}

ReportTab::~ReportTab() = default;

void ReportTab::buildControls()
{
    // Every caption starts in English; applyLanguage swaps it for the active language's text.
    acnCreateReport = new QAction(qs(Table.text("acnCreateReport", translation::English)), this);
    acnCreateReport->setObjectName(QStringLiteral("acnCreateReport"));
    acnPrintReport = new QAction(qs(Table.text("acnPrintReport", translation::English)), this);
    acnPrintReport->setObjectName(QStringLiteral("acnPrintReport"));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelReportTop"));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(12);

    rgSelectReportPeriodType =
        radioGroup(top, "rgSelectReportPeriodType", items("rgSelectReportPeriodType.Items"), 2, PeriodTypeButtons);
    rgSelectReportPeriodType->setTitle(qs(Table.text("rgSelectReportPeriodType", translation::English)));
    row->addWidget(rgSelectReportPeriodType);

    // The quick-selection list and the two date pickers share one place.
    auto* period = new QWidget(top);
    auto* periodGrid = new QGridLayout(period);
    periodGrid->setContentsMargins(0, 0, 0, 0);
    PanelQuickSelect = new QWidget(period);
    auto* quick = new QVBoxLayout(PanelQuickSelect);
    quick->setContentsMargins(0, 0, 0, 0);
    LabelQuickSelect = new QLabel(qs(Table.text("LabelQuickSelect", translation::English)), PanelQuickSelect);
    LabelQuickSelect->setObjectName(QStringLiteral("LabelQuickSelect"));
    cbReportQuickSelectPeriod = new QComboBox(PanelQuickSelect);
    cbReportQuickSelectPeriod->setObjectName(QStringLiteral("cbReportQuickSelectPeriod"));
    cbReportQuickSelectPeriod->setEditable(false);
    cbReportQuickSelectPeriod->setMinimumWidth(widgets::designPixels(*cbReportQuickSelectPeriod, 160));
    cbReportQuickSelectPeriod->setMaxVisibleItems(20);
    quick->addWidget(LabelQuickSelect);
    quick->addWidget(cbReportQuickSelectPeriod);
    quick->addStretch();
    // The quick list stays hidden until PeriodTypeClick sees a period type other than custom.
    PanelQuickSelect->hide();

    PanelDates = new QWidget(period);
    auto* dates = new QGridLayout(PanelDates);
    dates->setContentsMargins(0, 0, 0, 0);
    LabelFrom = new QLabel(qs(Table.text("LabelFrom", translation::English)), PanelDates);
    LabelFrom->setObjectName(QStringLiteral("LabelFrom"));
    LabelTo = new QLabel(qs(Table.text("LabelTo", translation::English)), PanelDates);
    LabelTo->setObjectName(QStringLiteral("LabelTo"));
    editReportDataFrom = datePicker(PanelDates, "editReportDataFrom", FDispatcher);
    editReportDataTo = datePicker(PanelDates, "editReportDataTo", FDispatcher);
    dates->addWidget(LabelFrom, 0, 0);
    dates->addWidget(LabelTo, 0, 1);
    dates->addWidget(editReportDataFrom, 1, 0);
    dates->addWidget(editReportDataTo, 1, 1);
    dates->setRowStretch(2, 1);
    // Both panels share cell 0,0 and PeriodTypeClick keeps just one visible, so switching types
    // does not move the rest of the row.
    periodGrid->addWidget(PanelQuickSelect, 0, 0);
    periodGrid->addWidget(PanelDates, 0, 0);
    // Measured after both panels are in the grid, so the width fits the larger of the two.
    period->setMinimumWidth(std::max(widgets::designPixels(*period, 260), period->minimumSizeHint().width()));
    row->addWidget(period);

    auto* report = new QWidget(top);
    auto* reportColumn = new QVBoxLayout(report);
    reportColumn->setContentsMargins(0, 0, 0, 0);
    cbSelectGraphicReport = new QComboBox(report);
    cbSelectGraphicReport->setObjectName(QStringLiteral("cbSelectGraphicReport"));
    cbSelectGraphicReport->addItems(items("cbSelectGraphicReport.Items"));
    cbSelectGraphicReport->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item index is later sent as the report type, so the order of
    // "cbSelectGraphicReport.Items" must follow the report codes such as RPT_VEHICLES_BY_HOUR.
    cbSelectGraphicReport->setCurrentIndex(RPT_VEHICLES_BY_HOUR);
    rgReportDirection = radioGroup(report, "rgReportDirection", items("rgReportDirection.Items"), 3, DirectionButtons);
    rgReportDirection->setTitle(qs(Table.text("rgReportDirection", translation::English)));
    reportColumn->addWidget(cbSelectGraphicReport);
    reportColumn->addWidget(rgReportDirection);
    row->addWidget(report);

    AdvGlowButton1 = actionButton(top, acnCreateReport);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    btnPrintReport = actionButton(top, acnPrintReport);
    btnPrintReport->setObjectName(QStringLiteral("btnPrintReport"));
    // One above the other, so that the row fits a laptop's screen with large fonts in French too.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(btnPrintReport);
    buttons->addStretch();
    row->addLayout(buttons);
    row->addStretch();

    Chart1 = new ChartView(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(Chart1, 1);

    // idClicked and activated fire only on user action, not on programmatic changes.
    // PeriodTypeClick therefore calls QuickSelectPeriodClick itself.
    connect(PeriodTypeButtons, &QButtonGroup::idClicked, this, [this] { rgSelectReportPeriodTypeClick(); });
    connect(cbReportQuickSelectPeriod, &QComboBox::activated, this, [this] { cbReportQuickSelectPeriodClick(); });
    connect(cbSelectGraphicReport, &QComboBox::activated, this, [this] { cbSelectGraphicReportClick(); });
    connect(acnCreateReport, &QAction::triggered, this, [this] { acnCreateReportExecute(); });
}

// ---- Texts ----------------------------------------------------------------------------------

void ReportTab::applyLanguage(int language)
{
    // Calls setItem with each line's index and text, e.g. "A\nB" gives (0, "A") and (1, "B").
    auto setItems = [](const QString& t, auto&& setItem) {
        const QStringList lines = t.split(u'\n');
        for (int i = 0; i < lines.size(); ++i)
            setItem(i, lines[i]);
    };
    auto setButtons = [&setItems](QButtonGroup* group, const QString& t) {
        setItems(t, [group](int i, const QString& caption) {
            // Lines beyond the group's buttons find no button and are skipped.
            if (QAbstractButton* b = group->button(i))
                b->setText(caption);
        });
    };
    // Maps each key to the control it relabels; a key with no entry here, such as any SID_ key,
    // changes no control.
    const std::map<std::string_view, std::function<void(const QString&)>> setters = {
        {"rgSelectReportPeriodType", [this](const QString& t) { rgSelectReportPeriodType->setTitle(t); }},
        {"rgSelectReportPeriodType.Items", [&](const QString& t) { setButtons(PeriodTypeButtons, t); }},
        {"LabelQuickSelect", [this](const QString& t) { LabelQuickSelect->setText(t); }},
        {"LabelFrom", [this](const QString& t) { LabelFrom->setText(t); }},
        {"LabelTo", [this](const QString& t) { LabelTo->setText(t); }},
        {"rgReportDirection", [this](const QString& t) { rgReportDirection->setTitle(t); }},
        {"rgReportDirection.Items", [&](const QString& t) { setButtons(DirectionButtons, t); }},
        {"cbSelectGraphicReport.Items",
         [&](const QString& t) {
             setItems(t, [this](int i, const QString& caption) {
                 // Lines beyond the combo's item count are dropped rather than added.
                 if (i < cbSelectGraphicReport->count())
                     cbSelectGraphicReport->setItemText(i, caption);
             });
         }},
        {"acnCreateReport", [this](const QString& t) { acnCreateReport->setText(t); }},
        {"acnPrintReport", [this](const QString& t) { acnPrintReport->setText(t); }},
    };
    // For each key that Table.apply passes with a setter, that setter gets the text converted to
    // QString.
    Table.apply(language, [&setters](std::string_view key, std::string_view t) {
        if (const auto it = setters.find(key); it != setters.end())
            it->second(qs(t));
    });
}

// Read through siLL, so the text follows the active language, unlike the English-only items().
QString ReportTab::text(std::string_view key) const { return qs(siLL->text(key)); }

template <class F> void ReportTab::guarded(F&& handler)
{
    // The error box is parented to the top-level window and uses Messages for its button texts.
    widgets::guarded(window(), Messages, std::forward<F>(handler));
}

// ---- Selection and initialisation -----------------------------------------------------------

void ReportTab::UseSelection(SignSelection& selection)
{
    // Cuts every connection from the previous selection to this tab, so only the new one can
    // announce a change of sign; on the constructor's call FSelection is still null.
    if (FSelection)
        disconnect(FSelection, nullptr, this, nullptr);
    FSelection = &selection;
    connect(FSelection, &SignSelection::CurrentDeviceChanged, this, &ReportTab::CurrentDeviceChanged);
}

// FSelection is set in the constructor, so it is never null here.
std::optional<DeviceRow> ReportTab::CurrentDevice() const { return FSelection->CurrentDevice(); }

void ReportTab::SetCurrentDevice(const std::optional<DeviceRow>& row) { FSelection->Select(row); }

void ReportTab::UpdateCurrentDevice(const std::optional<DeviceRow>& row) { FSelection->Refresh(row); }

void ReportTab::CurrentDeviceChanged()
{
    // Cleared so that the next Activated reads the periods of the new sign.
    FCurrRadarRangeSet = false;
    Chart1->ClearSeries();
    FReport.reset();
    emit ReportChanged(nullptr);
}

void ReportTab::Activated()
{
    guarded([this] {
        const std::optional<DeviceRow> sign = CurrentDevice();
        // Nothing happens without a sign, or when the periods of this sign were already read.
        if (!sign || FCurrRadarRangeSet)
            return;
        emit StatusTextChanged(text("SID_LOADING_DATA"));
        dmRadar.UpdateAvailableDatabasePeriods(sign->ID);
        // The initial From and To come from the earliest and latest report dates that dmRadar now
        // holds.
        const ReportPeriod range = InitialReportRange(dmRadar.ReportDateMin(), dmRadar.ReportDateMax());
        editReportDataFrom->setDate(toQDate(range.From));
        editReportDataTo->setDate(toQDate(range.To));
        // PeriodTypeClick then fills the quick list; for a non-custom type it replaces these dates
        // with the first entry's period.
        FCurrRadarRangeSet = true;
        PeriodTypeClick();
        emit StatusTextChanged(QString());
    });
}

// ---- Period selection -----------------------------------------------------------------------

void ReportTab::rgSelectReportPeriodTypeClick()
{
    guarded([this] { PeriodTypeClick(); });
}

void ReportTab::PeriodTypeClick()
{
    // The checked id decides the panel: custom shows the dates, any higher code shows the quick
    // list.
    const int type = PeriodTypeButtons->checkedId();
    PanelQuickSelect->setVisible(type > PERIOD_CUSTOM);
    PanelDates->setVisible(type == PERIOD_CUSTOM);
    // The combo's current texts are handed over, and whatever list comes back replaces them.
    std::vector<std::string> list;
    for (int i = 0; i < cbReportQuickSelectPeriod->count(); ++i)
        list.push_back(cbReportQuickSelectPeriod->itemText(i).toStdString());
    dmRadar.AssignAvailableDatabasePeriods(type, list);
    cbReportQuickSelectPeriod->clear();
    for (const std::string& item : list)
        cbReportQuickSelectPeriod->addItem(qs(item));
    // An empty list leaves the combo empty and the dates as they were.
    if (!list.empty()) {
        cbReportQuickSelectPeriod->setCurrentIndex(0);
        if (type > PERIOD_CUSTOM)
            QuickSelectPeriodClick();
    }
}

void ReportTab::cbReportQuickSelectPeriodClick()
{
    guarded([this] { QuickSelectPeriodClick(); });
}

void ReportTab::QuickSelectPeriodClick()
{
    const int type = PeriodTypeButtons->checkedId();
    // currentIndex is -1 when the combo is empty; custom periods are never driven by the list.
    if (cbReportQuickSelectPeriod->currentIndex() < 0 || type == PERIOD_CUSTOM)
        return;
    // An entry that QuickSelectionPeriod cannot turn into a period leaves the dates unchanged.
    if (const auto period = QuickSelectionPeriod(type, cbReportQuickSelectPeriod->currentText().toStdString())) {
        editReportDataFrom->setDate(toQDate(period->From));
        editReportDataTo->setDate(toQDate(period->To));
    }
}

// ---- Report choice and "Show" ---------------------------------------------------------------

void ReportTab::cbSelectGraphicReportClick()
{
    guarded([this] {
        // The rule may force a direction for the chosen report; the button is checked only if that
        // id exists.
        const int dir = DirectionAfterReportChoice(cbSelectGraphicReport->currentIndex(), DirectionButtons->checkedId());
        if (QAbstractButton* button = DirectionButtons->button(dir))
            button->setChecked(true);
    });
}

void ReportTab::acnCreateReportExecute()
{
    // CreateReport processes events, so a second trigger can arrive while it runs; the flag makes
    // that trigger return at once.
    if (FShowRunning)
        return;
    FShowRunning = true;
    // guarded shows errors rather than letting them escape, so the flag is reset afterwards either
    // way.
    guarded([this] { CreateReport(); });
    FShowRunning = false;
}

void ReportTab::CreateReport()
{
    // The emptied chart is painted before the queries run.
    Chart1->ClearSeries();
    // processEvents is what lets the cleared chart paint before the blocking queries.
    Chart1->update();
    QCoreApplication::processEvents();

    ReportChartRequest request;
    request.ReportType = cbSelectGraphicReport->currentIndex();
    request.Direction = DirectionButtons->checkedId();
    // The direction letter comes from both the report type and the direction id.
    const char letter = ReportDirectionLetter(request.ReportType, request.Direction);
    const std::optional<DeviceRow> device = CurrentDevice();
    // Without a current sign the query is sent for sign 0.
    const int sign = device ? device->ID : 0;
    request.From = fromQDate(editReportDataFrom->date());
    request.To = fromQDate(editReportDataTo->date());
    // The inclusive From and To dates become the start and end bounds of the query.
    const auto [start, end] = ReportPeriodBounds(request.From, request.To);

    // The chart's labels are taken in the language active at this moment.
    ReportChartTexts texts;
    texts.ReportName = cbSelectGraphicReport->currentText().toStdString();
    texts.LabelCount = siLL->text("SID_LABEL_COUNT");
    texts.LabelHours = siLL->text("SID_LABEL_HOURS");
    texts.LabelDays = siLL->text("SID_LABEL_DAYS");
    texts.LabelSpeed = siLL->text("SID_LABEL_SPEED");
    texts.LabelVehPercent = siLL->text("SID_LABEL_VEH_PERCENT");
    texts.Approaching = siLL->text("SID_APPROACHING");
    texts.Receding = siLL->text("SID_RECEIDING");
    texts.SpeedMin = siLL->text("SID_SPEED_TYPE1");
    texts.SpeedMax = siLL->text("SID_SPEED_TYPE2");
    texts.SpeedAvg = siLL->text("SID_SPEED_TYPE3");
    std::shared_ptr<ReportResult> report =
        dmRadar.CreateReport({sign, start, end, letter, request.ReportType, request.Direction});

    // Name and location go into the request only now, so they reach the chart and the caption but
    // not the query.
    if (device) {
        request.DeviceName = device->DEV_NAME;
        request.DeviceLocation = device->RADARLOCATION;
    }
    Chart1->SetModel(BuildReportChart(request, report->Data(), texts));
    // The previous report is replaced only after the chart model was built, so an error before
    // this point keeps it.
    FReport = std::move(report);
    emit ReportChanged(FReport);
    emit RawDataCaptionChanged(
        qs(RawDataCaption(request.DeviceName, request.From, request.To, siLL->text("SID_TO"))));
    // Print is enabled here once a "Show" has completed.
    acnPrintReport->setEnabled(true);
}

} // namespace velomet
