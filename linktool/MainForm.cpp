/*
 * The transfer tool's main window: it lays out a fixed design page with a connection line, the
 * sign's status panel, action buttons and a progress panel, and translates their captions through
 * a Translator that follows the shared dispatcher. Two flags, FOperationRunning and FAPAvailable,
 * decide through actionStates which actions are enabled, and every action re-checks them before it
 * runs. SetBusy brackets each operation with the flag and a wait cursor, and a close asked for
 * meanwhile is deferred until the operation ends. Network events refresh the status after a delay.
 * The download runs through a window adapter behind the logdownload interfaces.
 */
#include "linktool/MainForm.h"

#include "linktool/FormWidgets.h"
#include "linktool/LogDownload.h"
#include "linktool/MainData.h"
#include "linktool/WavecartRules.h"

#include "common/QtText.h"
#include "common/Settings.h"
#include "sign/editor/EditParamsDlg.h"
#include "sign/CommData.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "widgets/ScreenFit.h"
#include "widgets/Text.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wavecart {

namespace {

// Each entry holds a key, its English text and its French text. Keys equal to an object name are
// applied by ApplyCaption. The "SID_" keys are read through Text where they are used, which
// includes the download's identifiers in logdownload.
constexpr translation::Entry siLLEntries[] = {
    {"frmMain", "Kes40K Wavecart", "Wavecart Kes40K"},
    {"Label1", "Please connect to a \nKES40K WiFi Access point \nto continue",
     "Veuillez vous connecter \nà un point d'accès Kes40K \npour continuer"},
    {"acnGetDataFiles", "Download Data Files...", "Télécharger les données"},
    {"acnEditParameters", "Radar Speed Sign Parameters...", "Paramètres de l'afficheur de vitesse..."},
    {"acnExit", "Exit", "Quitter"},
    {"Label6", "Date && Time:", "Date && Heure"},
    {"Label2", "CPU1 Version:", "Version CPU1:"},
    {"Label3", "CPU2 Version:", "Version CPU2:"},
    {"Label7", "Battery voltage:", "Tension batterie:"},
    {"Label4", "Info:", ""},
    {"Label5", "Info:", ""},
    {"acnRestartKes40", "Restart Kes40", ""},
    {"SID_STATUS", "Status", "Statut"},
    {"SID_REQ_CONNECT", "Please connect to a \nKES40K WiFi Access point \nto continue",
     "Veuillez vous connecter \nà un point d'accès Kes40K \npour continuer"},
    {"SID_CONNECTED_TO", "Connected to: KES", "Connecté au: KES"},
    {"SID_RESTARTING", "The device is restarting, please wait for the device and reconnect if required",
     "L'afficheur redemarre, veuillez patentier et vous reconnecter si requis,"},
    {"SID_DOWNLOADING", "Downloading...", "Téléchargement en cours..."},
    {"SID_ERROR_GET_FILES", "Unable to get available file list",
     "Une erreur est survenue lors de la lecture des fihiers disponible"},
    {"SID_DOWNLOAD_INCOMPLETE",
     "The download is incomplete: %1 file(s) stay on the sign and will be downloaded next time.",
     "Le téléchargement est incomplet : %1 fichier(s) reste(nt) sur l'afficheur pour le prochain "
     "téléchargement."},
    {"SID_FILES_KEPT_LOCALLY",
     "The archive could not be completed: the files already taken off the sign are kept in %1",
     "L'archive n'a pas pu être terminée : les fichiers déjà retirés de l'afficheur sont conservés dans %1"},
    {"SID_ERROR_SERIAL_NUMBER",
     "The sign reports a serial number that cannot be used in a file name. Nothing was downloaded.",
     "L'afficheur indique un numéro de série inutilisable dans un nom de fichier. Rien n'a été téléchargé."},
};

// Geometry of the stored form: a fixed client area.
constexpr int ClientWidth = 341;
constexpr int ClientHeight = 588;
// Height of the progress panel in design pixels; the panel sits directly above the status bar.
constexpr int ProgressHeight = 41;

// Texts from the sign are never markup.
QLabel* valueLabel(QWidget* parent) { return widgets::plainValueLabel(parent); }
QLabel* captionLabel(QWidget* parent) { return widgets::plainLabel(parent); }

} // namespace

// One table shared by every window instance; siLL reads it for the active language.
const translation::Table TfrmMain::siLLTable{siLLEntries};

TfrmMain::TfrmMain(TdmMain& dm, TdmComm& comm, Options options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FdmMain(dm), FdmComm(comm), FOptions(std::move(options))
{
    // An explicit prefix from the options wins; otherwise the prefix is derived from the link's
    // host, and RefreshStatus uses it to pick local addresses on the sign's subnet.
    FSignSubnetPrefix = FOptions.SignSubnetPrefix ? *FOptions.SignSubnetPrefix
                                                  : settings::subnetPrefixOf(FdmComm.options().Host);
    // The widgets must exist before the Translator is made, because its callback writes captions
    // into them.
    CreateComponents();
    siLL = std::make_unique<translation::Translator>(FdmMain.siLangDispatcher, siLLTable,
                                                     [this](int language) { siLLChangeLanguage(language); });
    // Sets the enabled states from the current flags before FormCreate runs.
    ActionListUpdate();
    // FormCreate comes last: it sets the language, which needs siLL, and it refreshes the status,
    // which needs every label.
    widgets::guarded(this, MessageTexts(), [this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    // Network events stop first, so no refresh can reach a window that is being torn down.
    FormDestroy();
    // Releases the busy wait cursor if a destruction interrupted an operation, keeping the
    // override-cursor stack balanced.
    SetWaitCursor(FBusyCursor, false);
}

void TfrmMain::CreateComponents()
{
    setObjectName(QStringLiteral("frmMain"));
    QFont f = font();
    // The font is set before px is used, since design pixels are measured in the window's font.
    f.setPointSize(9);
    setFont(f);
    // The controls stand at their design places on a page of the design size. The window shows the whole
    // page; on a screen too small for it, the window is as large as the screen allows and the page scrolls.
    // Sizes of the design are pixels of the window's font.
    const auto px = [this](int pixels) { return widgets::designPixels(*this, pixels); };
    FPage = new QWidget;
    FPage->setObjectName(QStringLiteral("Page"));
    // Example: px(341) by px(588); the controls below take absolute positions on this page.
    FPage->setFixedSize(px(ClientWidth), px(ClientHeight));
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidget(FPage);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(FScroll);
    // The window starts at the page size; fitScrollingWindow at the end shrinks it on small
    // screens.
    setFixedSize(FPage->size());
    setWindowTitle(qs(siLLTable.text("frmMain", translation::English)));

    // Each action runs its Execute member through widgets::guarded with the message-box captions;
    // its icon size is given in design pixels.
    auto makeAction = [this, &px](const char* name, ActionPicture picture, int iconSize, void (TfrmMain::*execute)()) {
        auto* action = new QAction(qs(siLLTable.text(name, translation::English)), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setIcon(actionIcon(picture, px(iconSize)));
        connect(action, &QAction::triggered, this, [this, execute] { widgets::guarded(this, MessageTexts(), [&] { (this->*execute)(); }); });
        return action;
    };
    acnGetDataFiles = makeAction("acnGetDataFiles", ActionPicture::Download, 48, &TfrmMain::acnGetDataFilesExecute);
    acnEditParameters =
        makeAction("acnEditParameters", ActionPicture::Parameters, 48, &TfrmMain::acnEditParametersExecute);
    acnExit = makeAction("acnExit", ActionPicture::Exit, 48, &TfrmMain::acnExitExecute);
    acnRestartKes40 = makeAction("acnRestartKes40", ActionPicture::Restart, 48, &TfrmMain::acnRestartKes40Execute);
    acnRefreshStatus = makeAction("acnRefreshStatus", ActionPicture::Refresh, 24, &TfrmMain::acnRefreshStatusExecute);

    // The connection line.
    Label1 = new QLabel(FPage);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // Spans the page width at 80 design pixels high, so PanelStatus starts just below it at y =
    // 80.
    Label1->setGeometry(0, 0, FPage->width(), px(80));
    Label1->setText(qs(siLLTable.text("SID_REQ_CONNECT", translation::English)));
    {
        QFont big = Label1->font();
        big.setPointSize(11);
        big.setBold(true);
        Label1->setFont(big);
    }

    // The sign's status.
    PanelStatus = new CaptionPanel(qs(siLLTable.text("SID_STATUS", translation::English)), px(22), FPage);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    // An 8-pixel margin on each side: width 341 - 16 = 325 design pixels.
    PanelStatus->setGeometry(px(8), px(80), px(ClientWidth - 16), px(110));
    QWidget* status = PanelStatus->content();
    Label6 = captionLabel(status);
    lbDateTime = valueLabel(status);
    Label2 = captionLabel(status);
    lbEspVersion = valueLabel(status);
    Label4 = captionLabel(status);
    lbEspStatus = valueLabel(status);
    Label3 = captionLabel(status);
    lbAtmelVersion = valueLabel(status);
    Label5 = captionLabel(status);
    lbAtmelStatus = valueLabel(status);
    Label7 = captionLabel(status);
    lbVBatt = valueLabel(status);
    // Values read "0" until RefreshStatus fills them or ClearStatus empties them.
    for (QLabel* value : {lbDateTime, lbEspVersion, lbEspStatus, lbAtmelVersion, lbAtmelStatus, lbVBatt})
        value->setText(QStringLiteral("0"));
    const std::pair<QLabel*, const char*> names[] = {
        {Label6, "Label6"}, {lbDateTime, "lbDateTime"},   {Label2, "Label2"}, {lbEspVersion, "lbEspVersion"},
        {Label4, "Label4"}, {lbEspStatus, "lbEspStatus"}, {Label3, "Label3"}, {lbAtmelVersion, "lbAtmelVersion"},
        {Label5, "Label5"}, {lbAtmelStatus, "lbAtmelStatus"}, {Label7, "Label7"}, {lbVBatt, "lbVBatt"}};
    // Object names are what ApplyCaption matches on later. Only names in siLLTable get an English
    // caption, so the value labels keep "0".
    for (const auto& [label, name] : names) {
        label->setObjectName(QString::fromLatin1(name));
        if (siLLTable.find(name))
            label->setText(widgets::displayedCaption(qs(siLLTable.text(name, translation::English))));
    }

    SpeedButton1 = new QToolButton(status);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Through the default action the button follows acnRefreshStatus's enabled state and triggers
    // it.
    SpeedButton1->setDefaultAction(acnRefreshStatus);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIconSize(QSize(px(24), px(24)));
    SpeedButton1->setFixedSize(px(32), px(32));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // Columns 0 and 2 hold captions and columns 1 and 3 hold values. Date and battery span columns
    // 1 to 3. The refresh button takes column 4 over rows 0 and 1.
    auto* grid = new QGridLayout(status);
    grid->setContentsMargins(px(8), px(2), px(2), px(4));
    grid->setHorizontalSpacing(px(6));
    grid->setVerticalSpacing(0);
    grid->addWidget(Label6, 0, 0);
    grid->addWidget(lbDateTime, 0, 1, 1, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lbEspVersion, 1, 1);
    grid->addWidget(Label4, 1, 2);
    grid->addWidget(lbEspStatus, 1, 3);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(lbAtmelVersion, 2, 1);
    grid->addWidget(Label5, 2, 2);
    grid->addWidget(lbAtmelStatus, 2, 3);
    grid->addWidget(Label7, 3, 0);
    grid->addWidget(lbVBatt, 3, 1, 1, 3);
    grid->addWidget(SpeedButton1, 0, 4, 2, 1, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The action buttons.
    auto makeButton = [this, &px](const char* name, QAction* action, int x, int y, int w, int h) {
        auto* button = new GlowButton(FPage);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setGeometry(px(x), px(y), px(w), px(h));
        return button;
    };
    constexpr int left = 14;
    // 341 - 14 - 150 = 177, so the right button ends 14 design pixels from the right edge,
    // mirroring the left one.
    constexpr int right = ClientWidth - 14 - 150;
    AdvGlowButton1 = makeButton("AdvGlowButton1", acnGetDataFiles, left, 206, 150, 56);
    btnEditConfig = makeButton("btnEditConfig", acnEditParameters, right, 206, 150, 56);
    AdvGlowButton3 = makeButton("AdvGlowButton3", acnRestartKes40, left, 270, 150, 56);

    // Bottom: status bar, progress panel above it, the exit button above that.
    StatusBar1 = new QStatusBar(FPage);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int statusBarHeight = StatusBar1->sizeHint().height();
    // The status bar takes its own hinted height at the page bottom, so the panels above are
    // placed relative to it.
    StatusBar1->setGeometry(0, FPage->height() - statusBarHeight, FPage->width(), statusBarHeight);

    PanelProgress = new CaptionPanel(QString(), px(18), FPage);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    // Example with one device pixel per design pixel and a 22-pixel status bar: 588 - 22 - 41 =
    // 525.
    const int progressTop = FPage->height() - statusBarHeight - px(ProgressHeight);
    PanelProgress->setGeometry(0, progressTop, FPage->width(), px(ProgressHeight));
    ProgressBar = new QProgressBar(PanelProgress->content());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Same value as logdownload::ProgressMax; WindowUi sets the range again whenever a progress
    // begins.
    ProgressBar->setRange(0, 64);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    auto* progressLayout = new QVBoxLayout(PanelProgress->content());
    progressLayout->setContentsMargins(px(6), px(2), px(6), px(2));
    progressLayout->addWidget(ProgressBar);

    AdvGlowButton2 = new GlowButton(FPage);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton2->setDefaultAction(acnExit);
    // Centred horizontally, with its bottom 12 design pixels above the progress panel: top =
    // progressTop - 62 design pixels.
    AdvGlowButton2->setGeometry((FPage->width() - px(160)) / 2, progressTop - px(12 + 50), px(160), px(50));

    widgets::fitScrollingWindow(*this, FPage->width(), FPage->height(), true);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refits only on the first show, once the window frame's size can be known.
    if (FFittedWhenShown)
        return;
    FFittedWhenShown = true;
    widgets::refitWhenFrameKnown(*this, [this] { widgets::fitScrollingWindow(*this, FPage->width(), FPage->height(), true); });
}

void TfrmMain::FormCreate()
{
    FOperationRunning = false;
    std::vector<std::string> args;
    // Arguments given in the options replace the process arguments; otherwise the process
    // arguments are taken without the program name at index 0.
    if (FOptions.Arguments) {
        args = *FOptions.Arguments;
    } else {
        const QStringList all = QCoreApplication::arguments();
        for (qsizetype i = 1; i < all.size(); ++i)
            args.push_back(all[i].toStdString());
    }
    // The language comes from the arguments and the user's locale, and the dispatcher starts in
    // English.
    FdmMain.siLangDispatcher.setLanguage(chooseLanguage(args, GetUserLocaleName()));
    ClearStatus();
    // The progress panel stays hidden until a download begins.
    PanelProgress->hide();
    StartNetworkEvents();
    // The status is read once at start; later refreshes come from network events or the refresh
    // action.
    RefreshStatus();
}

// The timer is disconnected and destroyed before the watcher that feeds it.
void TfrmMain::FormDestroy()
{
    // The network events end before anything else of the window goes.
    if (FEventSource)
        disconnect(FEventSource, nullptr, FRefreshTimer.get(), nullptr);
    FRefreshTimer.reset();
    FWatcher.reset();
    FEventSource = nullptr;
    SetWaitCursor(FNetworkCursor, false);
}

void TfrmMain::StartNetworkEvents()
{
    // An event source from the options replaces the system watcher.
    if (FOptions.EventSource) {
        FEventSource = FOptions.EventSource;
    } else {
        auto watcher = std::make_unique<RtnetlinkWatcher>();
        // FEventSource stays null then, so FormDestroy skips the disconnect.
        if (!watcher->start())
            return; // no automatic refresh
        FWatcher = std::move(watcher);
        FEventSource = FWatcher.get();
    }
    // Each refresh is guarded like an action, and the network wait cursor has its own held flag,
    // separate from the busy one.
    FRefreshTimer = std::make_unique<NetworkRefreshTimer>(
        [this] { widgets::guarded(this, MessageTexts(), [this] { RefreshStatus(); }); },
        [this](bool on) { SetWaitCursor(FNetworkCursor, on); }, FOptions.NetworkRefreshDelayMs);
    connect(FEventSource, &NetworkEventSource::networkEvent, FRefreshTimer.get(), &NetworkRefreshTimer::onNetworkEvent);
}

void TfrmMain::siLLChangeLanguage(int language)
{
    // Each key of the table is passed with its text in the new language.
    siLLTable.apply(language, [this](std::string_view key, std::string_view text) { ApplyCaption(key, text); });
    // The status panel's caption is set apart from the table pass, since ApplyCaption handles only
    // the title, actions and Label1 to Label7.
    PanelStatus->setCaption(Text("SID_STATUS"));
}

void TfrmMain::ApplyCaption(std::string_view key, std::string_view text)
{
    const QString caption = qs(text);
    // The window title uses the form's key.
    if (key == "frmMain") {
        setWindowTitle(caption);
        return;
    }
    // Only these four actions are renamed; acnRefreshStatus keeps its text.
    for (QAction* action : {acnGetDataFiles, acnEditParameters, acnExit, acnRestartKes40}) {
        if (action->objectName() == qs(key)) {
            action->setText(caption);
            return;
        }
    }
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) {
        if (label->objectName() == qs(key)) {
            label->setText(widgets::displayedCaption(caption));
            return;
        }
    }
    // "SID_" texts are looked up where they are used.
}

// Looks up a text through siLL in the active language.
QString TfrmMain::Text(std::string_view id) const { return qs(siLL->text(id)); }

void TfrmMain::ShowMessage(const QString& text) { widgets::ShowMessage(this, MessageTexts(), text); }

// Points at the shared message table and the dispatcher, so message boxes follow the language
// active when they are shown.
widgets::MessageTexts TfrmMain::MessageTexts() const { return {&TdmMain::siLangMain, &FdmMain.siLangDispatcher}; }

void TfrmMain::ActionListUpdate()
{
    // Called after every change of either flag, so the action states never lag behind them.
    const ActionStates s = actionStates(FOperationRunning, FAPAvailable);
    acnGetDataFiles->setEnabled(s.getDataFiles);
    acnEditParameters->setEnabled(s.editParameters);
    acnRestartKes40->setEnabled(s.restart);
    acnExit->setEnabled(s.exit);
    acnRefreshStatus->setEnabled(s.refresh);
}

void TfrmMain::SetOperationRunning(bool running)
{
    FOperationRunning = running;
    ActionListUpdate();
}

void TfrmMain::SetAPAvailable(bool available)
{
    FAPAvailable = available;
    ActionListUpdate();
}

void TfrmMain::SetWaitCursor(bool& held, bool on)
{
    // held records whether this owner has pushed an override cursor. Each push gets exactly one
    // restore, and repeated calls with the same value do nothing: on, on, off pushes once and
    // restores once.
    if (on && !held)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && held)
        QGuiApplication::restoreOverrideCursor();
    held = on;
}

bool TfrmMain::SetBusy(bool Busy)
{
    // Only a start is refused: a second start returns false while an operation runs.
    if (Busy && FOperationRunning)
        return false;
    SetOperationRunning(Busy);
    SetWaitCursor(FBusyCursor, Busy);
    // Lets the disabled actions and the wait cursor appear before the caller's work blocks the
    // event loop.
    QCoreApplication::processEvents();
    if (!Busy && FCloseRequested) {
        FCloseRequested = false;
        // The close is queued, so it runs from the event loop after the operation's caller has
        // returned and FOperationRunning is false.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing during an operation would pull the window from under it: the close follows its end.
    if (FOperationRunning) {
        // Remembered for SetBusy(false), which then closes the window.
        FCloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
}

std::vector<std::string> TfrmMain::LocalAddresses() const
{
    // Local addresses given in the options replace the system's addresses.
    return FOptions.LocalAddresses ? FOptions.LocalAddresses() : GetLocalAddresses();
}

void TfrmMain::RefreshStatus()
{
    // Every address is first taken as not reaching the sign, so a failed search leaves the sign's
    // actions disabled.
    RunOperation([this] {
        SetAPAvailable(false);
        for (const std::string& address : LocalAddresses()) {
            std::string SN;
            // Skips addresses off the sign's subnet and signs that give no serial number; the
            // first sign that answers ends the search.
            if (!onSignSubnet(address, FSignSubnetPrefix) || !FdmComm.GetSerialNumber(SN))
                continue;
            Label1->setText(qs(connectedText(Text("SID_CONNECTED_TO").toStdString(), SN)));
            SetAPAvailable(true);
            // A command that fails leaves its labels as they were.
            if (std::int64_t tt = 0; FdmComm.GetESPTimeT(tt))
                lbDateTime->setText(qs(clockText(tt)));
            if (TDisplayStatus ds; FdmComm.GetDisplayStatus(ds)) {
                lbEspVersion->setText(qs(revisionText(ds.EspRevision)));
                lbEspStatus->setText(qs(statusWordText(ds.EspStatus.Status)));
                lbAtmelVersion->setText(qs(revisionText(ds.AtmelStatus.AtmelRevision)));
                lbAtmelStatus->setText(qs(statusWordText(ds.AtmelStatus.Status)));
            }
            if (TAtHealth h; FdmComm.GetLastAtHealth(h))
                lbVBatt->setText(qs(batteryText(h.SensorData.adc_vbatt, QLocale().decimalPoint().toStdString())));
            return;
        }
        // No sign answered: the connect request replaces the connected line and the values are
        // emptied.
        Label1->setText(Text("SID_REQ_CONNECT"));
        ClearStatus();
    });
}

void TfrmMain::ClearStatus()
{
    for (QLabel* value : {lbDateTime, lbEspVersion, lbEspStatus, lbAtmelVersion, lbAtmelStatus, lbVBatt})
        value->clear();
}

void TfrmMain::DownloadDataFiles()
{
    // The window's side of the download: busy flag, progress panel (caption and bar), pending events,
    // messages, texts.
    class WindowUi : public logdownload::Ui {
    public:
        explicit WindowUi(TfrmMain& w) : w_(w) {}
        bool SetBusy(bool busy) override { return w_.SetBusy(busy); }
        // The file name is ignored, because the panel shows only a caption and a bar.
        void ProgressBegin(const std::string& caption, const std::string&, std::int64_t maximum) override
        {
            w_.PanelProgress->setCaption(qs(caption));
            ProgressFile({}, maximum);
            w_.PanelProgress->show();
        }
        void ProgressFile(const std::string&, std::int64_t maximum) override
        {
            // Each call restarts the bar from 0 in a new range.
            w_.ProgressBar->setRange(0, static_cast<int>(maximum));
            w_.ProgressBar->setValue(0);
        }
        void ProgressStep(std::int64_t position) override { w_.ProgressBar->setValue(static_cast<int>(position)); }
        // Only hides the panel, so it cannot throw while a download is ending.
        void ProgressEnd() noexcept override { w_.PanelProgress->hide(); }
        void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
        void ShowMessage(const std::string& text) override { w_.ShowMessage(qs(text)); }
        // The download's identifiers resolve through this window's siLLTable entries.
        std::string Text(std::string_view sid) override { return w_.Text(sid).toStdString(); }

    private:
        TfrmMain& w_;
    } ui(*this);

    // File transfers are capped at the size from the "Sign/MaxFileBytes" setting.
    logdownload::CommSign sign(FdmComm, logdownload::maxFileBytesSetting());
    logdownload::DiskFiles files;
    logdownload::SystemClock systemClock;
    // A clock from the options replaces the real clock and sleep.
    logdownload::Clock& clock = FOptions.DownloadClock ? *FOptions.DownloadClock : systemClock;
    // The Result is not used here: LogDownload shows its own message through ui and handles the
    // busy flag itself.
    logdownload::LogDownload(sign, files, clock, ui, FdmMain.DownloadsDir()).DownloadDataFiles();
}

void TfrmMain::acnRefreshStatusExecute()
{
    // Each Execute re-checks the same state that enables its action, so a trigger reaching it
    // while the state forbids it does nothing.
    if (actionStates(FOperationRunning, FAPAvailable).refresh)
        RefreshStatus();
}

void TfrmMain::acnGetDataFilesExecute()
{
    if (actionStates(FOperationRunning, FAPAvailable).getDataFiles)
        DownloadDataFiles();
}

void TfrmMain::acnEditParametersExecute()
{
    if (!actionStates(FOperationRunning, FAPAvailable).editParameters)
        return;
    EditSignParameters(this, FdmMain.siLangDispatcher, FdmComm, FdmMain.ParametersDir(),
                       [this](QWidget* parent, const QString& text) { widgets::ShowMessage(parent, MessageTexts(), text); },
                       MessageTexts());
}

void TfrmMain::acnRestartKes40Execute()
{
    if (!actionStates(FOperationRunning, FAPAvailable).restart)
        return;
    // The sign refused or did not answer, and the window stays as it was.
    if (!FdmComm.CmdRestartESP())
        return; // nothing to tell
    ClearStatus();
    // After a restart the sign is taken as unreachable until a refresh finds it again.
    SetAPAvailable(false);
    ShowMessage(Text("SID_RESTARTING"));
}

void TfrmMain::acnExitExecute()
{
    if (actionStates(FOperationRunning, FAPAvailable).exit)
        close();
}

} // namespace wavecart
