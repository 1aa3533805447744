/*
 * Builds and runs the workstation's main window in code: a tab control with the sign list and map,
 * the report, health and data tabs and a hidden log tab, plus menus, shortcuts and a status bar.
 * The DeviceListModel's current row drives the window. Each DataChange refreshes the detail labels
 * and, through DecideSelectionChange, notifies the shared SignSelection, recentres the map,
 * recolours the markers and schedules a reload of the tab on screen. Captions are applied by key
 * through FCaptionSetters when the language changes. The window is also the import's host, adding
 * markers and log lines and reloading the list while ImportCommand runs.
 */
#include "workstation/ui/MainWindow.h"

#include "workstation/ui/AboutForm.h"
#include "workstation/ui/DeviceListModel.h"
#include "workstation/ui/EditMapAPI.h"
#include "workstation/ui/ElidedLabel.h"
#include "workstation/ui/report/ChartView.h"
#include "workstation/ui/data/DataTab.h"
#include "workstation/ui/health/HealthTab.h"
#include "workstation/ui/ImportCommand.h"
#include "workstation/ui/map/MapWidget.h"
#include "workstation/ui/report/ReportPrint.h"
#include "workstation/ui/report/ReportTab.h"
#include "workstation/ui/map/ReverseGeocoder.h"
#include "workstation/ui/SignSelection.h"
#include "workstation/ui/map/SignMarkers.h"

#include "common/QtText.h"
#include "common/Settings.h"
#include "sign/editor/EditParamsDlg.h"
#include "workstation/rules/DisplayFormats.h"
#include "workstation/rules/MapRules.h"
#include "workstation/rules/WorkstationRules.h"
#include "workstation/store/MainData.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "widgets/ScreenFit.h"
#include "widgets/Text.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace velomet {

namespace {

// Keys are the object names of the widgets, actions and menus, so ApplyCaption finds each setter
// under the same key; SID_ texts are read through Text() where they are used.
constexpr translation::Entry siLLEntries[] = {
    {"TfrmMain", "Velomet 40K", ""},
    {"TabDevices", "Devices", "Appareils"},
    {"TabChart", "Report", "Rapport"},
    {"TabHealth", "Health", "Santé"},
    {"TabData", "Data", "Données"},
    {"TabLog", "Log", ""},
    {"menuFile", "File", "Fichier"},
    {"Speeddisplay1", "Radar", "Afficheur"},
    {"Options1", "Options", "Options"},
    {"menuLanguage", "Language", "Langue"},
    {"Help1", "Help", "Aide"},
    {"menuEnglish", "English", ""},
    {"menuFrench", "Français", ""},
    {"Label1", "Latitude:", ""},
    {"Label2", "Longitude:", ""},
    {"Label3", "Location:", "Emplacement:"},
    {"Label4", "Updated:", "Mis à jour"},
    {"acnFileExit", "Exit", "Quitter"},
    {"acnCreateEditParameters", "Create/Edit Parameter File...", "Éditeur de paramètres..."},
    {"acnImportSpeedSignData", "Import Speed Sign Data File...", "Importer un fichier de données..."},
    {"acnOpenSpeedSignWavecart", "Open Speed Sign Data Wavecart...", "Ouvrir le wavecart de donnée..."},
    {"acnAbout", "About...", "A propos de..."},
    {"acnSetManualPosition", "Set Display Position Manually...", "Localiser l'appareil manuellement"},
    {"acnSetMapService", "Select Map Service...", ""},
    {"SID_CLOSE", "Close", "Fermer"},
    {"SID_DATABASE_NOT_OPENED",
     "The database could not be opened: the sign list stays empty until the program is started again.",
     "La base de données n'a pas pu être ouverte : la liste des appareils reste vide jusqu'au prochain "
     "démarrage du programme."},
    {"SID_GEOCODING_NOT_ANSWERING",
     "The address service does not answer: no more addresses are asked for until the next start.",
     "Le service d'adresses ne répond pas : aucune autre adresse n'est demandée avant le prochain démarrage."},
    {"SID_GEOCODING_NOT_ANSWERING_IMPORT",
     "The address service does not answer: no more addresses are asked for during this import.",
     "Le service d'adresses ne répond pas : aucune autre adresse n'est demandée pendant cette importation."},
    {"SID_MAP_TILES_UNAVAILABLE", "Map tiles cannot be loaded.",
     "Les tuiles de la carte ne peuvent pas être chargées."},
};

// Geometry of the stored form.
constexpr int ClientWidth = 1547;
// Design sizes in pixels, passed through designPixels where they are applied.
constexpr int ClientHeight = 950;
constexpr int LeftPanelWidth = 545;
constexpr int GridHeight = 617;
constexpr int GridMinimumHeight = 120;
// The deferred setup fires once, 1600 ms after construction, because its handler stops the timer.
constexpr int DeferredInitMs = 1600;
constexpr int DefaultZoom = 12;

// Sign names and addresses are never markup; values can be selected for copying.
QLabel* named(QLabel* label, const char* name)
{
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
// A plain label named for its caption key.
QLabel* plainLabel(QWidget* parent, const char* name) { return named(widgets::plainLabel(parent), name); }
// Values of any length stay on one line, cut with "…" and whole in their tooltip.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    // An ElidedLabel, so long values such as locations never widen the left panel.
    auto* label = new ElidedLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return named(label, name);
}

} // namespace

const translation::Table TfrmMain::siLLTable{siLLEntries};

// Every handler connected below runs through this, so an exception shows an error box in the
// window's language instead of reaching the event loop.
template <class F> void TfrmMain::Guarded(F&& handler) { widgets::guarded(this, MessageTexts(), std::forward<F>(handler)); }

widgets::MessageTexts TfrmMain::MessageTexts() const { return {&TdmMain::siLangMain, &FdmMain.siLangDispatcher}; }

TfrmMain::TfrmMain(TdmMain& dm, TdmRadar& radar, QWidget* parent)
    : QMainWindow(parent), FdmMain(dm), FdmRadar(radar), FQtLanguage(dm.siLangDispatcher),
      FDevices(new DeviceListModel(radar, this)),
      FSelection(new SignSelection([this] { return FDevices->CurrentDevice(); }, this))
{
    // The widgets are built before the translator, since its language callback sets their
    // captions.
    CreateComponents();
    siLL = std::make_unique<translation::Translator>(FdmMain.siLangDispatcher, siLLTable,
                                                     [this](int language) { siLLChangeLanguage(language); });
    // A failure while opening the database or list is shown in a box and leaves the window
    // standing.
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    // The markers refer to the map and the list: they go before the widgets.
    FMarkers.reset();
    // The geocoder is released after the markers, which were given a pointer to it.
    g.reset();
}

void TfrmMain::CreateComponents()
{
    setObjectName(QStringLiteral("TfrmMain"));
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    setWindowTitle(qs(siLLTable.text("TfrmMain", translation::English)));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const int tabWidth = widgets::designPixels(*PageControl, 100);
    // The same min and max width in the style sheet gives every tab the same fixed width.
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; max-width: %1px; }").arg(tabWidth));
    setCentralWidget(PageControl);

    CreateDevicesTab();
    TabChart = new ReportTab(FdmRadar, FdmMain.siLangDispatcher, PageControl);
    TabChart->Messages = MessageTexts();
    TabChart->setObjectName(QStringLiteral("TabChart"));
    TabHealth = new HealthTab(FdmRadar, FdmMain.siLangDispatcher, PageControl);
    TabHealth->setObjectName(QStringLiteral("TabHealth"));
    TabHealth->Messages = MessageTexts();
    TabData = new DataTab(FdmMain.siLangDispatcher, PageControl);
    TabData->Messages = MessageTexts();
    TabData->SetExportFolder(qs(FdmMain.DataDir()));
    TabData->setObjectName(QStringLiteral("TabData"));
    // The tabs ask the window's selection for the current sign and hear of every change of it.
    TabChart->UseSelection(*FSelection);
    TabHealth->UseSelection(*FSelection);
    // The Data tab only resets its captions here; its data come from the Report and Health tab
    // signals below.
    connect(FSelection, &SignSelection::CurrentDeviceChanged, TabData, &DataTab::ResetCaptions);
    TabLog = new QWidget(PageControl);
    TabLog->setObjectName(QStringLiteral("TabLog"));
    MemoLog = new QPlainTextEdit(TabLog);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    auto* logLayout = new QVBoxLayout(TabLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(MemoLog);

    // Tabs are added in this order, which fixes their indices.
    const std::pair<QWidget*, const char*> tabs[] = {
        {TabDevices, "TabDevices"}, {TabChart, "TabChart"}, {TabHealth, "TabHealth"}, {TabData, "TabData"},
        {TabLog, "TabLog"}};
    for (const auto& [page, name] : tabs) {
        const int index = PageControl->addTab(page, qs(siLLTable.text(name, translation::English)));
        // The index is captured when the tab is added; hiding a tab later keeps indices unchanged,
        // so the setter stays valid.
        FCaptionSetters.emplace(name, [this, index](const QString& text) { PageControl->setTabText(index, text); });
    }
    // Tracked by hand so PageControlChange can tell which tab was left.
    FActivePage = TabDevices;

    // The Report tab's data reach the Data tab and the status bar through the frame.
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusText = plainLabel(StatusBar, "StatusText");
    StatusBar->addWidget(StatusText, 1);
    setStatusBar(StatusBar);
    connect(TabChart, &ReportTab::StatusTextChanged, StatusText, &QLabel::setText);
    // The report reaches the Data tab as a shared_ptr, so both tabs refer to the same result.
    connect(TabChart, &ReportTab::ReportChanged, this,
            [this](const std::shared_ptr<ReportResult>& report) { TabData->SetReport(report); });
    connect(TabChart, &ReportTab::RawDataCaptionChanged, this,
            [this](const QString& text) { TabData->SetRawDataCaption(text); });
    connect(TabHealth, &HealthTab::HealthDataCaptionChanged, this,
            [this](const QString& text) { TabData->SetHealthDataCaption(text); });
    connect(TabHealth, &HealthTab::HealthRowsChanged, this,
            [this](const std::vector<HealthRow>& rows) { TabData->SetHealthRows(rows); });

    CreateMenusAndActions();
    // Created after the actions; the window itself is the import host.
    FImport = new ImportCommand(this, FdmMain, FdmRadar, *this, this);

    connect(PageControl, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { PageControlChange(index); }); });
    // Every current-row change, from Open, Refresh or a move, updates the detail labels first and
    // then runs the selection logic.
    connect(FDevices, &DeviceListModel::DataChange, this, [this] {
        Guarded([this] {
            ShowSelectedDevice();
            dsDeviceLinkDataChange();
        });
    });
    connect(TMSFNCMaps1, &MapWidget::MarkerClick, this,
            [this](MapMarker* marker) { Guarded([this, marker] { TMSFNCMaps1MarkerClick(marker); }); });

    // Ctrl+Tab and Ctrl+Shift+Tab change tab wherever the focus is: grids and radio buttons would
    // otherwise take the keys for themselves.
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    auto* previousTab = new QShortcut(this);
    // Several sequences, since Shift+Tab may be reported as Backtab together with Ctrl.
    previousTab->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_Backtab)});
    for (auto [shortcut, step] : {std::pair{nextTab, 1}, std::pair{previousTab, -1}}) {
        connect(shortcut, &QShortcut::activated, this, [this, step] { StepTab(step); });
        // activatedAmbiguously fires when another shortcut in the window shares the keys; stepping
        // then too keeps the keys working.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, step] { StepTab(step); });
    }

    TimerDeferedInit = new QTimer(this);
    TimerDeferedInit->setObjectName(QStringLiteral("TimerDeferedInit"));
    TimerDeferedInit->setInterval(DeferredInitMs);
    connect(TimerDeferedInit, &QTimer::timeout, this, [this] { Guarded([this] { TimerDeferedInitTimer(); }); });
    TimerDeferedInit->start();

    FitToScreen();
}

void TfrmMain::FitToScreen()
{
    // The client area's design size plus the menu and status bars is fitted to the screen; when no
    // fitted area is given, the geometry stays as it is.
    if (const auto fitted = widgets::fittedArea(*this, widgets::designPixels(*this, ClientWidth),
                                                widgets::designPixels(*this, ClientHeight) +
                                                    menuBar()->sizeHint().height() + StatusBar->sizeHint().height()))
        setGeometry(fitted->x, fitted->y, fitted->width, fitted->height);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FFittedWhenShown)
        return;
    FFittedWhenShown = true;
    // Only on the first show is the fit repeated, once the window frame's size is known.
    widgets::refitWhenFrameKnown(*this, [this] { FitToScreen(); });
}

void TfrmMain::CreateDevicesTab()
{
    TabDevices = new QWidget(PageControl);
    TabDevices->setObjectName(QStringLiteral("TabDevices"));

    SplitterDevices = new QSplitter(Qt::Horizontal, TabDevices);
    PanelLeft = new QWidget(SplitterDevices);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setAutoFillBackground(true);
    QPalette white = PanelLeft->palette();
    white.setColor(QPalette::Window, Qt::white);
    PanelLeft->setPalette(white);

    DBAdvGrid1 = new QTableView(PanelLeft);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setModel(FDevices);
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->setWordWrap(false);
    DBAdvGrid1->verticalHeader()->hide();
    // Rows 22 pixels high with no row header.
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBAdvGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBAdvGrid1->horizontalHeader()->setHighlightSections(false);
    // Its design height where there is room; on a low screen it gives way before the panel below.
    DBAdvGrid1->setMinimumHeight(widgets::designPixels(*DBAdvGrid1, GridMinimumHeight));
    DBAdvGrid1->setMaximumHeight(widgets::designPixels(*DBAdvGrid1, GridHeight));
    DBAdvGrid1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FitGridColumns();
    // Widths are fitted again after every reset and header change, since rows and language change
    // how wide the texts are.
    connect(FDevices, &QAbstractItemModel::modelReset, DBAdvGrid1, [this] { FitGridColumns(); });
    connect(FDevices, &QAbstractItemModel::headerDataChanged, DBAdvGrid1, [this] { FitGridColumns(); });
    // The grid follows the current row, and choosing a row in the grid moves it.
    connect(DBAdvGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The comparison stops a loop: followCurrent sets the view's current index, which
                // fires this signal again for the same row.
                if (current.isValid() && current.row() != FDevices->CurrentIndex())
                    Guarded([this, row = current.row()] { FDevices->MoveTo(row); });
            });
    auto followCurrent = [this] {
        const int row = FDevices->CurrentIndex();
        if (row < 0)
            return;
        const QModelIndex index = FDevices->index(row, DeviceListModel::ColName);
        // The view is changed only when it is on another row, so a row chosen in the grid is not
        // re-selected.
        if (DBAdvGrid1->selectionModel()->currentIndex().row() != row)
            DBAdvGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
        // The indicator cell of the current row is scrolled into view.
        DBAdvGrid1->scrollTo(FDevices->index(row, DeviceListModel::ColIndicator));
    };
    connect(FDevices, &DeviceListModel::DataChange, DBAdvGrid1, followCurrent);

    // The selected sign's details.
    PanelSelectedDevice = new QFrame(PanelLeft);
    PanelSelectedDevice->setObjectName(QStringLiteral("PanelSelectedDevice"));
    LabelSelectedDevice = plainLabel(PanelSelectedDevice, "LabelSelectedDevice");
    LabelSelectedDevice->setText(QStringLiteral("Selected device information"));
    LabelSelectedDevice->setAutoFillBackground(true);
    QPalette bar = LabelSelectedDevice->palette();
    bar.setColor(QPalette::Window, QColor(0, 128, 192));
    bar.setColor(QPalette::WindowText, Qt::white);
    LabelSelectedDevice->setPalette(bar);
    QFont bold = LabelSelectedDevice->font();
    bold.setBold(true);
    LabelSelectedDevice->setFont(bold);
    LabelSelectedDevice->setContentsMargins(6, 3, 6, 3);

    Label4 = plainLabel(PanelSelectedDevice, "Label4");
    dbtUpdated = valueLabel(PanelSelectedDevice, "dbtUpdated");
    Label1 = plainLabel(PanelSelectedDevice, "Label1");
    dbtLatitude = valueLabel(PanelSelectedDevice, "dbtLatitude");
    Label2 = plainLabel(PanelSelectedDevice, "Label2");
    dbtLongitude = valueLabel(PanelSelectedDevice, "dbtLongitude");
    Label3 = plainLabel(PanelSelectedDevice, "Label3");
    dbtLocation = valueLabel(PanelSelectedDevice, "dbtLocation");
    auto* details = new QGridLayout;
    details->setContentsMargins(8, 6, 8, 6);
    details->setHorizontalSpacing(10);
    details->setVerticalSpacing(4);
    details->setColumnStretch(1, 1);
    int row = 0;
    // Each caption starts in English and registers a setter under its object name, the key of its
    // table text.
    for (auto [caption, value] : {std::pair{Label4, dbtUpdated}, std::pair{Label1, dbtLatitude},
                                  std::pair{Label2, dbtLongitude}, std::pair{Label3, dbtLocation}}) {
        caption->setText(qs(siLLTable.text(caption->objectName().toStdString(), translation::English)));
        FCaptionSetters.emplace(caption->objectName().toStdString(),
                                [caption](const QString& text) { caption->setText(text); });
        details->addWidget(caption, row, 0, Qt::AlignTop);
        details->addWidget(value, row, 1, Qt::AlignTop);
        ++row;
    }
    auto* panelLayout = new QVBoxLayout(PanelSelectedDevice);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(LabelSelectedDevice);
    panelLayout->addLayout(details);
    panelLayout->addStretch();

    auto* leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(4);
    leftLayout->addWidget(DBAdvGrid1, 1);
    leftLayout->addWidget(PanelSelectedDevice);

    TMSFNCMaps1 = new MapWidget(SplitterDevices);
    TMSFNCMaps1->Messages = MessageTexts();
    TMSFNCMaps1->setObjectName(QStringLiteral("TMSFNCMaps1"));
    const maprules::MapSettings map = maprules::ReadMapSettings();
    TMSFNCMaps1->SetTileUrl(QString::fromStdString(map.TileUrl));
    connect(TMSFNCMaps1, &MapWidget::TilesUnavailable, this,
            [this] { ShowStatusNotice(Text("SID_MAP_TILES_UNAVAILABLE")); });
    TMSFNCMaps1->SetCenter(map.CenterLatitude, map.CenterLongitude);
    TMSFNCMaps1->SetZoom(DefaultZoom);

    SplitterDevices->addWidget(PanelLeft);
    SplitterDevices->addWidget(TMSFNCMaps1);
    // Only the map stretches when the window is resized; the left panel keeps its width.
    SplitterDevices->setStretchFactor(0, 0);
    SplitterDevices->setStretchFactor(1, 1);
    SplitterDevices->setSizes({widgets::designPixels(*SplitterDevices, LeftPanelWidth),
                               widgets::designPixels(*SplitterDevices, ClientWidth - LeftPanelWidth)});
    auto* tabLayout = new QVBoxLayout(TabDevices);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(SplitterDevices);
}

void TfrmMain::FitGridColumns()
{
    // The stored widths, widened where a header or a date would be cut; the location gives way so
    // that the grid stays within its panel.
    int fitted[DeviceListModel::ColumnCount];
    int total = 0;
    for (int c = 0; c < DeviceListModel::ColumnCount; ++c) {
        const DeviceColumn* field = DeviceListModel::ColumnOf(c);
        // The indicator has no field and keeps IndicatorWidth. The other columns take the larger
        // of their design width and the header's size hint.
        int w = field ? std::max(widgets::designPixels(*DBAdvGrid1, field->width),
                                 DBAdvGrid1->horizontalHeader()->sectionSizeHint(c))
                      : DeviceListModel::IndicatorWidth;
        if (c == DeviceListModel::ColUpdated)
            w = std::max(w, DBAdvGrid1->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 12);
        fitted[c] = w;
        total += w;
    }
    // The left panel's design width, less both frame widths and a further 14 pixels.
    const int room = widgets::designPixels(*DBAdvGrid1, LeftPanelWidth) - 2 * DBAdvGrid1->frameWidth() - 14;
    // Example: widths totalling 600 with room 520 take 80 pixels off the location column. It never
    // drops below the design width of 100, so the total can stay above room.
    if (total > room)
        fitted[DeviceListModel::ColLocation] =
            std::max(widgets::designPixels(*DBAdvGrid1, 100), fitted[DeviceListModel::ColLocation] - (total - room));
    for (int c = 0; c < DeviceListModel::ColumnCount; ++c)
        DBAdvGrid1->setColumnWidth(c, fitted[c]);
}

QAction* TfrmMain::MakeAction(const char* name, void (TfrmMain::*execute)())
{
    auto* action = new QAction(qs(siLLTable.text(name, translation::English)), this);
    action->setObjectName(QString::fromLatin1(name));
    // The member pointer is captured by value; the inner lambda takes it by reference only for the
    // length of the call.
    connect(action, &QAction::triggered, this, [this, execute] { Guarded([&] { (this->*execute)(); }); });
    FCaptionSetters.emplace(name, [action](const QString& text) { action->setText(text); });
    return action;
}

void TfrmMain::CreateMenusAndActions()
{
    acnFileExit = MakeAction("acnFileExit", &TfrmMain::acnFileExitExecute);
    acnCreateEditParameters = MakeAction("acnCreateEditParameters", &TfrmMain::acnCreateEditParametersExecute);
    acnImportSpeedSignData = MakeAction("acnImportSpeedSignData", &TfrmMain::acnImportSpeedSignDataExecute);
    acnOpenSpeedSignWavecart = MakeAction("acnOpenSpeedSignWavecart", &TfrmMain::acnOpenSpeedSignWavecartExecute);
    acnAbout = MakeAction("acnAbout", &TfrmMain::acnAboutExecute);
    acnSetManualPosition = MakeAction("acnSetManualPosition", &TfrmMain::acnSetManualPositionExecute);
    acnSetMapService = MakeAction("acnSetMapService", &TfrmMain::acnSetMapServiceExecute);
    // "Show" and "Print" belong to the Report tab.
    acnCreateReport = TabChart->CreateReportAction();
    acnPrintReport = TabChart->PrintReportAction();
    // Printing renders the report chart into the target rectangle. The second callback sets the
    // chart's footer text and shows or hides the footer; the data folder is passed on.
    report::ConnectPrintReport(
        acnPrintReport, this, [this](QPainter& painter, const QRectF& target) { TabChart->Chart()->render(painter, target); },
        [this](bool on) {
            TabChart->Chart()->SetFooterText(report::ReportFooterText());
            TabChart->Chart()->SetFooterVisible(on);
        },
        FdmMain.siLangDispatcher, qs(FdmMain.DataDir()));

    auto makeMenu = [this](QMenu* parentMenu, const char* name) {
        // The menu gets its name and English title here; later language changes reach it through
        // its caption setter.
        QMenu* menu = parentMenu ? parentMenu->addMenu(QString()) : menuBar()->addMenu(QString());
        menu->setObjectName(QString::fromLatin1(name));
        menu->setTitle(qs(siLLTable.text(name, translation::English)));
        FCaptionSetters.emplace(name, [menu](const QString& text) { menu->setTitle(text); });
        return menu;
    };
    menuFile = makeMenu(nullptr, "menuFile");
    menuFile->addAction(acnFileExit);
    Speeddisplay1 = makeMenu(nullptr, "Speeddisplay1");
    Speeddisplay1->addAction(acnCreateEditParameters);
    Speeddisplay1->addAction(acnImportSpeedSignData);
    Speeddisplay1->addSeparator();
    Speeddisplay1->addAction(acnOpenSpeedSignWavecart);
    Options1 = makeMenu(nullptr, "Options1");
    menuLanguage = makeMenu(Options1, "menuLanguage");
    menuEnglish = MakeAction("menuEnglish", &TfrmMain::menuEnglishClick);
    menuFrench = MakeAction("menuFrench", &TfrmMain::menuFrenchClick);
    menuLanguage->addAction(menuEnglish);
    menuLanguage->addAction(menuFrench);
    Help1 = makeMenu(nullptr, "Help1");
    Help1->addAction(acnAbout);
}

void TfrmMain::FormCreate()
{
    PageControl->setCurrentWidget(TabDevices);
    // Hidden and disabled: neither Ctrl+Tab nor the wheel over the tab bar reaches it.
    PageControl->setTabVisible(PageControl->indexOf(TabLog), false);
    PageControl->setTabEnabled(PageControl->indexOf(TabLog), false);
    FCurRadarIDValue = -1;
    ShowStartupMessage();
    // Without a database the list stays closed: no geocoder, no markers, no tab loads.
    if (!FdmRadar.CreationError().empty())
        return;
    // The connection is opened before the list reads its rows.
    FdmRadar.OpenConnection(FdmMain.DatabaseFile());
    FDevices->Open(); // runs the selection change for the first row
    // The geocoder and markers exist only when the database opened; ColourMarkers and the import's
    // marker calls do nothing while FMarkers is null.
    CreateMapParts();
    if (FDevices->RecordCount() > 0) {
        FMarkers->LoadMapMarkers();
        // SetCurrent emits DataChange even on the same row, so the first row's selection runs
        // again now that the markers exist.
        FDevices->First();
        FCurRadarIDValue = FDevices->CurrentID();
    }
    MemoLog->clear();
}

void TfrmMain::CreateMapParts()
{
    const maprules::GeocodingSettings geocoding = maprules::ReadGeocodingSettings();
    g = std::make_unique<ReverseGeocoder>(QString::fromStdString(geocoding.Url), QString::fromStdString(geocoding.Key),
                                          geocoding.TimeoutMs);
    g->Messages = MessageTexts();
    FMarkers = std::make_unique<SignMarkers>(*TMSFNCMaps1, FdmRadar, g.get(), geocoding.TimeoutMs,
                                             [this] { FDevices->Refresh(); });
    FMarkers->GeocodingStopped = [this] {
        // The notice says the import when one runs, since the stop then lasts only for that
        // import.
        ShowStatusNotice(Text(FImport && FImport->Running() ? "SID_GEOCODING_NOT_ANSWERING_IMPORT"
                                                            : "SID_GEOCODING_NOT_ANSWERING"));
    };
}

void TfrmMain::ShowStartupMessage()
{
    const std::string text =
        StartupMessage(FdmMain.CreateErrors(), FdmRadar.CreationError(), siLL->text("SID_DATABASE_NOT_OPENED"));
    if (!text.empty())
        widgets::ShowError(this, MessageTexts(), qs(text));
}

QString TfrmMain::Text(std::string_view id) const { return qs(siLL->text(id)); }

int TfrmMain::Language() const { return siLL->language(); }

void TfrmMain::siLLChangeLanguage(int language)
{
    // apply walks the table for the language and hands each key and text to ApplyCaption.
    siLLTable.apply(language, [this](std::string_view key, std::string_view text) { ApplyCaption(key, text); });
    FDevices->SetLanguage(language);
    TMSFNCMaps1->SetDecimalSeparator(qs(translation::decimalSeparator(language)));
    // The detail labels are rebuilt so that numbers take the new decimal separator.
    ShowSelectedDevice();
}

void TfrmMain::ApplyCaption(std::string_view key, std::string_view text)
{
    if (key == "TfrmMain") {
        setWindowTitle(qs(text));
        return;
    }
    if (const auto it = FCaptionSetters.find(key); it != FCaptionSetters.end())
        it->second(qs(text));
    // "SID_" texts are looked up where they are used.
}

bool TfrmMain::DeviceListHasRows() const { return FDevices->IsOpen() && FDevices->RecordCount() > 0; }

void TfrmMain::ShowSelectedDevice()
{
    const std::optional<DeviceRow> row = FDevices->CurrentDevice();
    const std::string_view separator = translation::decimalSeparator(FdmMain.siLangDispatcher.language());
    const auto field = [&row, separator](const char* column) {
        return row ? QString::fromStdString(DeviceFieldText(*row, column, separator)) : QString();
    };
    dbtUpdated->setText(field("UPDATED_DATE"));
    dbtLatitude->setText(field("LATITUDE"));
    dbtLongitude->setText(field("LONGITUDE"));
    dbtLocation->setText(field("RADARLOCATION"));
}

void TfrmMain::dsDeviceLinkDataChange()
{
    const std::optional<DeviceRow> row = FDevices->CurrentDevice();
    DeviceListState list;
    list.open = FDevices->IsOpen();
    list.currentId = FDevices->CurrentID();
    if (row) {
        list.latitude = row->LATITUDE;
        list.longitude = row->LONGITUDE;
    }
    // The decision compares with the last ID handled, so a repeated DataChange for the same sign
    // stops here.
    const SelectionChange change = DecideSelectionChange(list, FCurRadarIDValue);
    if (!change.changed)
        return;
    FCurRadarIDValue = change.currentId;
    // Report dates to set again, chart and report discarded, health samples closed, Data captions reset.
    FSelection->NotifyChanged();
    // The map is recentred only when the decision gives a centre.
    if (change.centre)
        TMSFNCMaps1->SetCenter(change.centre->latitude, change.centre->longitude);
    ColourMarkers();
    // A tab on screen loads the new sign's data as when it is shown.
    if (FActivePage != TabDevices) {
        FActivePageStale = true;
        QTimer::singleShot(0, this, [this] { ReloadStaleActivePage(); });
    }
    // Pending events are processed now, which can include the reload just posted.
    QCoreApplication::processEvents();
}

// Example: with notice A on screen, notice B gives "A  B", and A again changes nothing. Once the
// report has written its own status, the next notice starts afresh.
void TfrmMain::ShowStatusNotice(const QString& text)
{
    // A report's status that replaced the notices is replaced in turn; a notice shown stays once.
    if (FStatusNotice.isEmpty() || StatusText->text() != FStatusNotice)
        FStatusNotice = text;
    else if (!FStatusNotice.split(QStringLiteral("  ")).contains(text))
        FStatusNotice += QStringLiteral("  ") + text;
    StatusText->setText(FStatusNotice);
}

void TfrmMain::ReloadStaleActivePage()
{
    // During an import the sign's data are still arriving: the load waits for its end.
    if (!FActivePageStale || FImport->Running())
        return;
    // Cleared before loading, so a load that throws is not retried at every later call.
    FActivePageStale = false;
    Guarded([this] { LoadActivePage(); });
}

void TfrmMain::ColourMarkers()
{
    if (FMarkers)
        FMarkers->ColourMarkers(FDevices->CurrentID());
}

void TfrmMain::SelectDevice(int id)
{
    // A sign the import has just created is not in the list yet.
    if (!FDevices->Locate(id)) {
        FDevices->Refresh();
        // If the ID is still missing after the refresh, the current row stays where Refresh put
        // it.
        FDevices->Locate(id);
    }
}

void TfrmMain::TMSFNCMaps1MarkerClick(MapMarker* marker)
{
    // DataInteger can hold values outside int's range; those match no sign and are ignored.
    if (!marker || marker->DataInteger < std::numeric_limits<int>::min() ||
        marker->DataInteger > std::numeric_limits<int>::max())
        return;
    FDevices->Locate(static_cast<int>(marker->DataInteger));
}

void TfrmMain::TimerDeferedInitTimer()
{
    // Stopped first, so this setup runs once.
    TimerDeferedInit->stop();
    widgets::WaitCursor wait;
    if (!DeviceListHasRows())
        return;
    const std::optional<DeviceRow> row = FDevices->CurrentDevice();
    // The map centres on the current sign only when SignCentre accepts its coordinates.
    if (row)
        if (const std::optional<MapCentre> centre = SignCentre(row->LATITUDE, row->LONGITUDE))
            TMSFNCMaps1->SetCenter(centre->latitude, centre->longitude);
    ColourMarkers();
}

void TfrmMain::PageControlChange(int index)
{
    QWidget* left = FActivePage;
    FActivePage = PageControl->widget(index);
    // Only leaving the Data tab is reported to it; switching between other tabs is not.
    if (left == TabData && FActivePage != TabData)
        TabData->Deactivated();
    // Switching loads the new tab itself, so any pending reload is dropped.
    FActivePageStale = false;
    // The new tab is drawn before its data load.
    QCoreApplication::processEvents();
    LoadActivePage();
}

void TfrmMain::StepTab(int step)
{
    // The next shown and enabled tab, round the end; the hidden Log tab is never reached.
    const int count = PageControl->count();
    for (int i = 1; i < count; ++i) {
        // The double modulo keeps a negative step in range: with 5 tabs, index 0 and step -1, (0 -
        // 1) % 5 = -1, then (-1 + 5) % 5 = 4.
        const int index = ((PageControl->currentIndex() + step * i) % count + count) % count;
        if (PageControl->isTabVisible(index) && PageControl->isTabEnabled(index)) {
            PageControl->setCurrentIndex(index);
            return;
        }
    }
}

void TfrmMain::LoadActivePage()
{
    // Nothing loads without an open list that has rows; the Devices and Log tabs have nothing to
    // load.
    if (!DeviceListHasRows())
        return;
    if (FActivePage == TabChart)
        TabChart->Activated();
    else if (FActivePage == TabHealth)
        TabHealth->Activated();
    else if (FActivePage == TabData)
        TabData->Activated();
}

void TfrmMain::menuEnglishClick() { FdmMain.siLangDispatcher.setLanguage(translation::English); }

void TfrmMain::menuFrenchClick() { FdmMain.siLangDispatcher.setLanguage(translation::French); }

void TfrmMain::acnFileExitExecute() { close(); }

void TfrmMain::acnCreateEditParametersExecute()
{
    EditParameterFile(
        this, FdmMain.siLangDispatcher, FdmMain.ParametersDir(), Text("SID_CLOSE"),
        [this](QWidget* parent, const QString& text) { widgets::ShowMessage(parent, MessageTexts(), text); },
        MessageTexts());
}

void TfrmMain::acnImportSpeedSignDataExecute()
{
    // A closed list means the database did not open, so the import is refused before any dialog.
    if (!FDevices->IsOpen()) {
        widgets::ShowError(this, MessageTexts(), Text("SID_DATABASE_NOT_OPENED"));
        return;
    }
    {
        // A service that does not answer is asked no more during this import.
        std::optional<SignMarkers::GeocodingRound> round;
        // The round exists only while the import runs: it is destroyed when this block ends,
        // before the stale tab is reloaded.
        if (FMarkers)
            round.emplace(*FMarkers);
        FImport->Execute();
    }
    // The tab on screen follows the sign the import selected, now that its data are stored.
    ReloadStaleActivePage();
}

// ---- The import's side of the window ------------------------------------------------------

void TfrmMain::AddLog(const std::string& line) { MemoLog->appendPlainText(qs(line)); }

bool TfrmMain::HasMarker(int deviceId) { return FMarkers && FMarkers->FindMarkerForDeviceID(deviceId); }

void TfrmMain::AddMarker(int deviceId, const std::string& name, float latitude, float longitude)
{
    if (FMarkers)
        FMarkers->AddMarkerForDeviceID(deviceId, name, latitude, longitude);
}

void TfrmMain::MoveMarker(int deviceId, float latitude, float longitude)
{
    // Only a sign that already has a marker is moved; an unknown ID is ignored.
    if (!FMarkers)
        return;
    if (MapMarker* marker = FMarkers->FindMarkerForDeviceID(deviceId))
        FMarkers->UpdateMarkerForDeviceID(marker, latitude, longitude);
}

void TfrmMain::ReloadDevices(std::optional<int> currentId)
{
    // Without an ID the current sign stays current: the one the import selected, if any.
    FDevices->Refresh();
    // When an ID is given it is made current; if it is missing, Locate leaves the row where
    // Refresh put it.
    if (currentId)
        FDevices->Locate(*currentId);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A close asked for while an import runs follows its end.
    if (FImport && FImport->DeferClose()) {
        // The close is ignored now; ImportCommand closes the window once its import ends.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfrmMain::acnOpenSpeedSignWavecartExecute()
{
    // Started detached, without a shell; whether it started is not reported.
    const std::optional<ProgramStart> start = WavecartStart(FdmMain.AppDir(), Language());
    // When there is no start command, nothing happens.
    if (!start)
        return;
    QStringList arguments;
    for (const std::string& a : start->arguments)
        arguments << QString::fromStdString(a);
    QProcess::startDetached(QString::fromStdString(start->program), arguments);
}

void TfrmMain::acnAboutExecute()
{
    // A modal dialog on the stack, destroyed when exec returns.
    TfrmAbout frmAbout(FdmMain.siLangDispatcher, FdmMain.AppVersionText(), this);
    frmAbout.exec();
}

void TfrmMain::acnSetMapServiceExecute()
{
    TfrmEditMapAPI frmEditMapAPI(this);
    frmEditMapAPI.exec();
}

} // namespace velomet
