/*
 * Builds and runs the modal dialog that edits a sign's display configuration, either live on a
 * sign through TdmComm or in a parameter file. Controls are created in code, and each one
 * registers a text setter keyed by its object name, so the translation table can caption it in
 * either language. Data moves between FDisplayConfig and the widgets through the plain
 * TEditParamsControls snapshot: readControls and writeControls copy widget state, while the free
 * functions ConfigToControls, ControlsToConfig and ApplyEnablingRules do the conversion and the
 * enabling rules. Button and check handlers run inside guarded, so their errors end in a message
 * box.
 */
#include "sign/editor/EditParamsDlg.h"

#include "common/QtText.h"
#include "widgets/DesignPixels.h"
#include "widgets/Guard.h"
#include "widgets/ScreenFit.h"
#include "widgets/WaitCursor.h"

#include "sign/CommData.h"
#include "sign/ParamFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <type_traits>
#include <utility>
#include <exception>

namespace {

// Design sizes in pixels of the dialog's font, scaled by px. The page height below is derived from
// them: 591 - 48 - 6 = 537.
constexpr int ClientWidth = 1027;
constexpr int ClientHeight = 591;
constexpr int BottomButtonWidth = 120;
constexpr int BottomPanelHeight = 48;
constexpr int OuterSpacing = 6;

// Captions by component name, item lists one item a line, and the dialog's SID_ texts.
constexpr translation::Entry Entries[] = {
    {"TdlgEditParams", "Speed Sign Parameters", "Paramètres de l'afficheur"},
    {"gbStdDisplay", "Standard Display", "Affichage standard"},
    {"editSpeedLimit", "Speed Limit", "Limite de vitesse"},
    {"rgSpyModeOptions", "Spy Mode", "Mode espion"},
    {"rgSpyModeOptions.Items", "No\nAlways\nAt the following hours", "Non\nToujours\nAux heures suivantes"},
    {"cgSpyModeHours", "Hours", "Heures"},
    {"cbEnableLog", "Enable Speed Log", "Archivage des vitesses actives"},
    {"cbEnableAltMsg", "Enable Alternate schedule", "Activer l'horaire alternatif"},
    {"cbRadarBidirectional", "Bidirectional readings", "Lecture bidirectionnelle"},
    {"gbAlternateDisplay", "Alternate Schedule", "Horaire alternatif"},
    {"editAltSpeedLimit", "Speed Limit", "Limite de vitesse"},
    {"cbAltSpyMode", "Spy Mode", "Mode espion"},
    {"cgMonth", "Months", "Mois"},
    {"cgMonth.Items", "Jan\nFeb\nMar\nApr\nMay\nJun\nJul\nAug\nSep\nOct\nNov\nDec",
     "Jan\nFév\nMar\nAvr\nMai\nJui\nJul\nAoû\nSep\nOct\nNov\nDéc"},
    {"cgDow", "Day of Week", "Jour de la semaine"},
    {"cgDow.Items", "Sun\nMon\nTue\nWed\nThu\nFri\nSat", "Dim\nLun\nMar\nMer\nJeu\nVen\nSam"},
    {"cgHours", "Hours", "Heures"},
    {"gbGeneralSettings", "General Settings", "Paramêtres généraux"},
    {"editMinSpeed", "Min Speed", "Vitesse min."},
    {"editMaxDistance", "Max Distance", "Distance max."},
    {"rgLanguage", "Language", "Langue"},
    {"rgLanguage.Items", "Français\nEnglish", "Français\nEnglish"},
    {"cbEnablePowerSaving", "Power saving enabled", "Économie d'énergie active"},
    {"btnPowerSavingDefaults.Hint", "Reset power saving options to defaults",
     "Options d'éconimie d'énergie par defaut"},
    {"gbPowerSavingOptions", "Power saving options", "Options d'économie d'énergie"},
    {"EditDisMsgBelow", "Disable messages below", "Message inactif sous"},
    {"EditEnaMsgAbove", "Re-enable messages above", "Réactiver message à"},
    {"EditOnlyOverspeedBelow", "Only display over limit below", "Dépassement de limite seulement sous"},
    {"EditDisSpeedBelow", "Disable speed display below", "Affichage de la vitesse inactive sous"},
    {"EditEnaSpeedAbove", "Re-enable speed display above", "Réactiver l'affichage de la vitesse à"},
    {"btnSaveAs", "Save As...", "Enregistrer sous..."},
    {"btnOpen", "Open...", "Ouvrir..."},
    {"btnOk", "OK", "Ok"},
    {"btnCancel", "Cancel", "Annuler"},
    {"siOpenDialogParam.Filter", "KES40 Parameters files|*.kpar40", "Fichier paramètres KES40|*.kpar40"},
    {"siSaveDialogParam.Filter", "KES40 Parameters files|*.kpar40", "Fichier paramètres KES40|*.kpar40"},
    {"SID_ERROR_READ_PARAMETERS", "Error occured reading the parametes",
     "Use erreur est survenue lors de la lecture des paramètres"},
    {"SID_ERROR_WRITE_CONFIG", "Configuration upload error", "Erreur de téléchargement des paramètres"},
};
constexpr translation::Table Table{Entries};

// "Description|*.ext|..." as Qt's "Description (*.ext);;...".
QString qtNameFilter(const QString& filter)
{
    // Parts alternate between description and pattern, so they are taken two at a time and an
    // unpaired last part is dropped. Example: "KES40 Parameters files|*.kpar40" becomes "KES40
    // Parameters files (*.kpar40)". Semicolons between patterns become the spaces Qt expects.
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    return filters.join(";;");
}

QString withoutEllipsis(QString caption)
{
    // Trims trailing dots, so "Save As..." gives the caption "Save As" for the file dialog.
    while (caption.endsWith(u'.'))
        caption.chop(1);
    return caption;
}

// "00:00" to "23:00", the same in both languages.
std::vector<QString> hourItems()
{
    std::vector<QString> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back(QString("%1:00").arg(h, 2, 10, QChar(u'0')));
    return hours;
}

// Sizes of the design are pixels of the dialog's font.
int px(const QWidget& dialog, int pixels) { return widgets::designPixels(dialog, pixels); }

void tighten(QLayout* layout, const QWidget& dialog)
{
    // Narrower than the style's default margins, and scaled like every other design size.
    layout->setContentsMargins(px(dialog, 6), px(dialog, 4), px(dialog, 6), px(dialog, 4));
    layout->setSpacing(px(dialog, 4));
}

// Spin edits that let a number beyond the maximum be typed and replace it by the maximum when the edit is
// left, as a number below the minimum is replaced by the minimum (Qt's own spin boxes refuse the key
// instead, so typing 200 into 50..180 left 20, and then 50).
class BoundedSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        bool ok = false;
        const qlonglong v = locale().toLongLong(text.trimmed(), &ok);
        // Qt already treats a number below the minimum as Intermediate while typing. Only a
        // parsable number above the maximum is raised from Invalid to Intermediate, so the
        // keystroke is kept and fixup can clamp the value.
        return state == QValidator::Invalid && ok && v > maximum() ? QValidator::Intermediate : state;
    }
    void fixup(QString& text) const override
    {
        bool ok = false;
        const qlonglong v = locale().toLongLong(text.trimmed(), &ok);
        // Clamping in qlonglong before the cast keeps a value typed beyond int's range from
        // overflowing: 99999999999 in 50..180 becomes 180.
        if (ok)
            text = textFromValue(static_cast<int>(std::clamp<qlonglong>(v, minimum(), maximum())));
        else
            QSpinBox::fixup(text);
    }
};

class BoundedDoubleSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QDoubleSpinBox::validate(text, pos);
        const QString t = text.trimmed();
        bool ok = false;
        const double v = locale().toDouble(t, &ok);
        const qsizetype point = t.indexOf(locale().decimalPoint());
        // Too many decimals stay Invalid: with one decimal, a too-large "99.25" is still refused,
        // while "99.2" is kept for fixup to clamp.
        const bool decimalsFit = point < 0 || t.size() - point - 1 <= decimals();
        return state == QValidator::Invalid && ok && v > maximum() && decimalsFit ? QValidator::Intermediate : state;
    }
    void fixup(QString& text) const override
    {
        bool ok = false;
        const double v = locale().toDouble(text.trimmed(), &ok);
        if (ok)
            text = textFromValue(std::clamp(v, minimum(), maximum()));
        else
            QDoubleSpinBox::fixup(text);
    }
};

} // namespace

// Returns the same table the dialog applies to its own controls.
const translation::Table& TdlgEditParams::TranslationTable() { return Table; }

template <class W> void TdlgEditParams::captioned(W* widget)
{
    // The key is the object name at the time of the call, so each widget's name must be set before
    // captioned. Group boxes take the text as a title, other widgets as their text.
    const std::string key = widget->objectName().toStdString();
    if constexpr (std::is_base_of_v<QGroupBox, W>)
        setters_.emplace(key, [widget](const QString& t) { widget->setTitle(t); });
    else
        setters_.emplace(key, [widget](const QString& t) { widget->setText(t); });
}

TdlgEditParams::TdlgEditParams(translation::Dispatcher& dispatcher, std::string parametersDir, TdmComm* comm,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dispatcher_(dispatcher),
      ParametersDir(QString::fromStdString(parametersDir)), comm_(comm)
{
    setObjectName("dlgEditParams");
    setModal(true);
    // FDisplayConfig holds defaults from the start, before any control exists.
    SetDefaultDisplayConfig(FDisplayConfig);
    buildControls();
    // Placed by the dialog over its host when shown.
    widgets::fitScrollingWindow(*this, px(*this, ClientWidth), px(*this, ClientHeight), false);

    // Form settings, then the texts of the design language; the translator switches them when another
    // language is active.
    writeControls(TEditParamsControls{});
    // buildControls must have registered every setter before this call. The Translator then
    // re-applies the texts on each language change the dispatcher reports.
    applyLanguage(translation::English);
    siLL = std::make_unique<translation::Translator>(dispatcher_, Table, [this](int language) {
        applyLanguage(language);
    });
    layout()->activate(); // geometry is final before a host adjusts the bottom panel

    connect(cbEnableAltMsg, &QCheckBox::toggled, this, [this] { guarded([this] { cbEnableAltMsgClick(); }); });
    connect(cbEnablePowerSaving, &QCheckBox::toggled, this,
            [this] { guarded([this] { cbEnablePowerSavingClick(); }); });
    // idToggled fires for the button being unchecked as well as for the one being checked;
    // reacting only to the checked one runs the rules once per change.
    connect(rgSpyModeOptions, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            guarded([this] { rgSpyModeOptionsClick(); });
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([this] { btnOkClick(); }); });
    // Cancel goes straight to reject, so exec returns Rejected and DoEditParameters returns
    // mrCancel.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOpen, &QPushButton::clicked, this, [this] { guarded([this] { btnOpenClick(); }); });
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveAsClick(); }); });
}

void TdlgEditParams::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The second fit runs once, on the first show, after the window frame is known, and passes
    // true where the constructor's fit passed false.
    if (FFittedWhenShown)
        return;
    FFittedWhenShown = true;
    widgets::refitWhenFrameKnown(*this, [this] {
        widgets::fitScrollingWindow(*this, px(*this, ClientWidth), px(*this, ClientHeight), true);
    });
}

TdlgEditParams::~TdlgEditParams() = default;

// ---- Building -------------------------------------------------------------------------------

void TdlgEditParams::buildControls()
{
    auto* top = new QGridLayout;
    top->setContentsMargins(px(*this, 8), px(*this, 8), px(*this, 8), 0);
    top->setHorizontalSpacing(px(*this, 8));
    top->setVerticalSpacing(px(*this, 6));
    // A two-column grid: the left column stacks the standard and alternate schedules, and the
    // right column spans both rows (row 0, column 1, two rows high). Stretches of 62 and 38 share
    // spare width, and row 1 takes spare height.
    top->addWidget(buildStdDisplay(), 0, 0);
    top->addWidget(buildAlternateDisplay(), 1, 0);

    auto* right = new QVBoxLayout;
    right->setSpacing(px(*this, 8));
    right->addWidget(buildGeneralSettings());
    auto* fileButtons = new QHBoxLayout;
    btnSaveAs = new QPushButton(this);
    btnSaveAs->setObjectName("btnSaveAs");
    btnOpen = new QPushButton(this);
    btnOpen->setObjectName("btnOpen");
    captioned(btnSaveAs);
    captioned(btnOpen);
    fileButtons->addWidget(btnSaveAs);
    fileButtons->addWidget(btnOpen);
    right->addLayout(fileButtons);
    right->addStretch(1);
    top->addLayout(right, 0, 1, 2, 1);
    top->setColumnStretch(0, 62);
    top->setColumnStretch(1, 38);
    top->setRowStretch(1, 1);

    buildBottomPanel();

    // The settings stand on a page of their design size; on a screen too low for the dialog the page
    // scrolls, and the bottom panel's buttons stay in view.
    FPage = new QWidget;
    FPage->setObjectName("Page");
    auto* pageLayout = new QVBoxLayout(FPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addLayout(top);
    // In design pixels the page is 1027 wide and 591 - 48 - 6 = 537 high, the client height less
    // the bottom panel and the spacing between them, so page and panel together fill the design
    // client area.
    FPage->setFixedSize(px(*this, ClientWidth),
                       px(*this, ClientHeight) - px(*this, BottomPanelHeight) - px(*this, OuterSpacing));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("PageScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(FPage);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(px(*this, OuterSpacing));
    outer->addWidget(scroll, 1);
    outer->addWidget(PanelBottom);

    // With auto-default off, no button becomes the default through keyboard focus, so Enter in an
    // edit does not press Save As, Open, OK or Cancel.
    for (QPushButton* b : {btnSaveAs, btnOpen, btnOk, btnCancel})
        b->setAutoDefault(false);
}

QGroupBox* TdlgEditParams::buildStdDisplay()
{
    gbStdDisplay = new QGroupBox(this);
    gbStdDisplay->setObjectName("gbStdDisplay");
    captioned(gbStdDisplay);

    // A default-constructed TEditParamsControls supplies the design range and step of each spin
    // edit.
    const TEditParamsControls form;
    editSpeedLimit = intSpin("editSpeedLimit", form.editSpeedLimit);
    cbEnableLog = new QCheckBox(gbStdDisplay);
    cbEnableLog->setObjectName("cbEnableLog");
    cbEnableAltMsg = new QCheckBox(gbStdDisplay);
    cbEnableAltMsg->setObjectName("cbEnableAltMsg");
    cbRadarBidirectional = new QCheckBox(gbStdDisplay);
    cbRadarBidirectional->setObjectName("cbRadarBidirectional");
    for (QCheckBox* cb : {cbEnableLog, cbEnableAltMsg, cbRadarBidirectional})
        captioned(cb);

    auto* left = new QVBoxLayout;
    left->setSpacing(px(*this, 6));
    auto* limit = new QFormLayout;
    limit->addRow(labelFor(editSpeedLimit), editSpeedLimit);
    left->addLayout(limit);
    left->addWidget(cbEnableLog);
    left->addWidget(cbEnableAltMsg);
    left->addWidget(cbRadarBidirectional);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(px(*this, 4));
    // Three spy-mode choices in three columns make one row; the spy-mode hour group puts 24 hours
    // in 6 columns, which makes 4 rows.
    right->addWidget(radioGroup("rgSpyModeOptions", 3, 3, rgSpyModeOptions));
    cgSpyModeHours = checkGroup("cgSpyModeHours", hourItems(), 6);
    QSizePolicy keep = cgSpyModeHours.box->sizePolicy();
    keep.setRetainSizeWhenHidden(true); // the group keeps its place while hidden
    cgSpyModeHours.box->setSizePolicy(keep);
    right->addWidget(cgSpyModeHours.box);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(gbStdDisplay);
    tighten(layout, *this);
    layout->setSpacing(px(*this, 10));
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
    return gbStdDisplay;
}

QGroupBox* TdlgEditParams::buildAlternateDisplay()
{
    gbAlternateDisplay = new QGroupBox(this);
    gbAlternateDisplay->setObjectName("gbAlternateDisplay");
    captioned(gbAlternateDisplay);

    const TEditParamsControls form;
    editAltSpeedLimit = intSpin("editAltSpeedLimit", form.editAltSpeedLimit);
    cbAltSpyMode = new QCheckBox(gbAlternateDisplay);
    cbAltSpyMode->setObjectName("cbAltSpyMode");
    captioned(cbAltSpyMode);

    auto* left = new QVBoxLayout;
    left->setSpacing(px(*this, 6));
    auto* limit = new QFormLayout;
    limit->addRow(labelFor(editAltSpeedLimit), editAltSpeedLimit);
    left->addLayout(limit);
    left->addWidget(cbAltSpyMode);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(px(*this, 4));
    // Months and days are created blank; their captions come from the cgMonth.Items and
    // cgDow.Items texts through itemsOf. 12 months in 6 columns make 2 rows, and 7 days in 7
    // columns make 1 row.
    cgMonth = checkGroup("cgMonth", std::vector<QString>(12), 6);
    cgDow = checkGroup("cgDow", std::vector<QString>(7), 7);
    cgHours = checkGroup("cgHours", hourItems(), 6);
    right->addWidget(cgMonth.box);
    right->addWidget(cgDow.box);
    right->addWidget(cgHours.box);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(gbAlternateDisplay);
    tighten(layout, *this);
    layout->setSpacing(px(*this, 10));
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
    return gbAlternateDisplay;
}

QGroupBox* TdlgEditParams::buildGeneralSettings()
{
    gbGeneralSettings = new QGroupBox(this);
    gbGeneralSettings->setObjectName("gbGeneralSettings");
    captioned(gbGeneralSettings);

    const TEditParamsControls form;
    editMinSpeed = intSpin("editMinSpeed", form.editMinSpeed);
    editMaxDistance = intSpin("editMaxDistance", form.editMaxDistance);
    auto* radar = new QFormLayout;
    radar->addRow(labelFor(editMinSpeed), editMinSpeed);
    radar->addRow(labelFor(editMaxDistance), editMaxDistance);

    cbEnablePowerSaving = new QCheckBox(gbGeneralSettings);
    cbEnablePowerSaving->setObjectName("cbEnablePowerSaving");
    captioned(cbEnablePowerSaving);
    btnPowerSavingDefaults = new QToolButton(gbGeneralSettings);
    btnPowerSavingDefaults->setObjectName("btnPowerSavingDefaults");
    btnPowerSavingDefaults->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnPowerSavingDefaults->setAutoRaise(true);
    // The reset button has no caption, only a tool tip set under its own .Hint key.
    setters_.emplace("btnPowerSavingDefaults.Hint", [b = btnPowerSavingDefaults](const QString& t) { b->setToolTip(t); });
    auto* saving = new QHBoxLayout;
    saving->addWidget(cbEnablePowerSaving);
    saving->addWidget(btnPowerSavingDefaults);
    saving->addStretch(1);

    gbPowerSavingOptions = new QGroupBox(gbGeneralSettings);
    gbPowerSavingOptions->setObjectName("gbPowerSavingOptions");
    captioned(gbPowerSavingOptions);
    EditDisMsgBelow = voltageSpin("EditDisMsgBelow", form.EditDisMsgBelow);
    EditEnaMsgAbove = voltageSpin("EditEnaMsgAbove", form.EditEnaMsgAbove);
    EditOnlyOverspeedBelow = voltageSpin("EditOnlyOverspeedBelow", form.EditOnlyOverspeedBelow);
    EditDisSpeedBelow = voltageSpin("EditDisSpeedBelow", form.EditDisSpeedBelow);
    EditEnaSpeedAbove = voltageSpin("EditEnaSpeedAbove", form.EditEnaSpeedAbove);
    auto* volts = new QFormLayout(gbPowerSavingOptions);
    tighten(volts, *this);
    for (QDoubleSpinBox* e : {EditDisMsgBelow, EditEnaMsgAbove, EditOnlyOverspeedBelow, EditDisSpeedBelow,
                              EditEnaSpeedAbove}) {
        // Re-parented before labelFor, which parents each label to its edit's parent, so the
        // labels sit inside the power-saving group with their edits.
        e->setParent(gbPowerSavingOptions);
        volts->addRow(labelFor(e), e);
    }

    auto* layout = new QVBoxLayout(gbGeneralSettings);
    tighten(layout, *this);
    layout->setSpacing(px(*this, 6));
    layout->addLayout(radar);
    // Two language choices in two columns; readControls stores the checked id, 0 or 1.
    layout->addWidget(radioGroup("rgLanguage", 2, 2, rgLanguage));
    layout->addLayout(saving);
    layout->addWidget(gbPowerSavingOptions);
    return gbGeneralSettings;
}

void TdlgEditParams::buildBottomPanel()
{
    PanelBottom = new QFrame(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(px(*this, BottomPanelHeight));
    btnOk = new QPushButton(PanelBottom);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(PanelBottom);
    btnCancel->setObjectName("btnCancel");
    captioned(btnOk);
    captioned(btnCancel);
    // Placed by position, as the workstation's host moves Cancel to the centre.
    const int panelWidth = px(*this, ClientWidth);
    const int buttonWidth = px(*this, BottomButtonWidth);
    const int buttonHeight = px(*this, 30);
    const int gap = px(*this, 10);
    const int top = (PanelBottom->height() - buttonHeight) / 2;
    btnOk->setGeometry(panelWidth / 2 - gap - buttonWidth, top, buttonWidth, buttonHeight);
    btnCancel->setGeometry(panelWidth / 2 + gap, top, buttonWidth, buttonHeight);
}

QGroupBox* TdlgEditParams::radioGroup(const char* name, int count, int columns, QButtonGroup*& group)
{
    auto* box = new QGroupBox(this);
    box->setObjectName(name);
    captioned(box);
    group = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    tighten(grid, *this);
    std::vector<QAbstractButton*> buttons;
    // Button ids run from 0 to count - 1 in creation order, so checkedId gives the option's index,
    // or -1 when none is checked. Button i goes to row i / columns and column i % columns.
    for (int i = 0; i < count; ++i) {
        auto* rb = new QRadioButton(box);
        rb->setObjectName(QString("%1_%2").arg(name).arg(i));
        group->addButton(rb, i);
        grid->addWidget(rb, i / columns, i % columns);
        buttons.push_back(rb);
    }
    // Registers the setter that spreads the lines of the name.Items text over these buttons.
    itemsOf(name, buttons);
    return box;
}

TdlgEditParams::CheckGroup TdlgEditParams::checkGroup(const char* name, const std::vector<QString>& items, int columns)
{
    CheckGroup g;
    g.box = new QGroupBox(this);
    g.box->setObjectName(name);
    captioned(g.box);
    auto* grid = new QGridLayout(g.box);
    tighten(grid, *this);
    grid->setVerticalSpacing(px(*this, 2));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* cb = new QCheckBox(items[i], g.box);
        cb->setObjectName(QString("%1_%2").arg(name).arg(i));
        grid->addWidget(cb, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        // items keeps creation order, so item i maps to bit i in bitsOf and check.
        g.items.push_back(cb);
        buttons.push_back(cb);
    }
    itemsOf(name, buttons);
    return g;
}

QSpinBox* TdlgEditParams::intSpin(const char* name, const TIntSpinEdit& form)
{
    auto* e = new BoundedSpinBox(this);
    e->setObjectName(name);
    e->setRange(form.Min, form.Max);
    e->setSingleStep(form.Step);
    // Nearest-value correction, together with BoundedSpinBox's fixup, clamps out-of-range input
    // when the edit is left.
    e->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    e->setMinimumWidth(px(*this, 70));
    return e;
}

QDoubleSpinBox* TdlgEditParams::voltageSpin(const char* name, const TVoltageEdit&)
{
    auto* e = new BoundedDoubleSpinBox(this);
    e->setObjectName(name);
    e->setDecimals(1);
    // The edit shows volts with one decimal while the model keeps tenths, so the range and step
    // are the tenths constants divided by 10. The form argument is not read; the values arrive
    // later through writeControls.
    e->setRange(TVoltageEdit::MinTenths / 10.0, TVoltageEdit::MaxTenths / 10.0);
    e->setSingleStep(TVoltageEdit::StepTenths / 10.0); // Page Up/Down step ten times as far: 1.0
    e->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    e->setMinimumWidth(px(*this, 70));
    return e;
}

QLabel* TdlgEditParams::labelFor(QWidget* edit)
{
    auto* label = new QLabel(edit->parentWidget());
    label->setObjectName("lbl" + edit->objectName());
    label->setBuddy(edit);
    // The label's setter is keyed by the edit's name, so the table entry named after an edit
    // captions its label. setBuddy lets an accelerator in that text move focus to the edit.
    setters_.emplace(edit->objectName().toStdString(), [label](const QString& t) { label->setText(t); });
    return label;
}

void TdlgEditParams::itemsOf(const char* key, const std::vector<QAbstractButton*>& buttons)
{
    setters_.emplace(std::string(key) + ".Items", [buttons](const QString& t) {
        const QStringList lines = t.split(u'\n');
        // Stops at whichever is shorter, so extra lines or extra buttons are left unchanged.
        for (std::size_t i = 0; i < buttons.size() && i < static_cast<std::size_t>(lines.size()); ++i)
            buttons[i]->setText(lines[static_cast<qsizetype>(i)]);
    });
}

// ---- Texts ----------------------------------------------------------------------------------

void TdlgEditParams::applyLanguage(int language)
{
    Table.apply(language, [this](std::string_view key, std::string_view t) { setText(key, t); });
}

void TdlgEditParams::setText(std::string_view key, std::string_view t)
{
    // The dialog's own caption has no setter; its key sets the window title. Keys without a
    // setter, such as the SID_ and .Filter texts, are skipped here and read through text instead.
    if (key == "TdlgEditParams")
        setWindowTitle(qs(t));
    else if (const auto it = setters_.find(key); it != setters_.end())
        it->second(qs(t));
}

// Looks the key up in the language active at the time of the call, so messages follow a language
// switch.
QString TdlgEditParams::text(std::string_view key) const { return qs(Table.text(key, dispatcher_.language())); }

// ---- Controls and the model -----------------------------------------------------------------

namespace {

TIntSpinEdit spinOf(const QSpinBox* e) { return {e->minimum(), e->maximum(), e->singleStep(), e->value()}; }

void setSpin(QSpinBox* e, const TIntSpinEdit& v)
{
    // The range is set before the value, so a value valid only in the new range is not clamped by
    // the old one.
    e->setRange(v.Min, v.Max);
    e->setSingleStep(v.Step);
    e->setValue(v.Value);
}

// Rounds rather than truncates: 12.3 times 10 may come out as 122.99999, which lround turns into
// 123.
int tenthsOf(const QDoubleSpinBox* e) { return static_cast<int>(std::lround(e->value() * 10.0)); }

void setTenths(QDoubleSpinBox* e, const TVoltageEdit& v) { e->setValue(v.Tenths / 10.0); }

template <std::size_t N> std::bitset<N> bitsOf(const std::vector<QCheckBox*>& items)
{
    std::bitset<N> bits;
    // Bit i comes from item i; if there are fewer items than bits, the remaining bits stay clear.
    for (std::size_t i = 0; i < N && i < items.size(); ++i)
        bits.set(i, items[i]->isChecked());
    return bits;
}

template <std::size_t N> void check(const std::vector<QCheckBox*>& items, const std::bitset<N>& bits)
{
    for (std::size_t i = 0; i < N && i < items.size(); ++i)
        items[i]->setChecked(bits.test(i));
}

void select(QButtonGroup* group, int id)
{
    // An id with no button, such as -1, leaves the group's selection unchanged.
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
}

} // namespace

TEditParamsControls TdlgEditParams::readControls() const
{
    TEditParamsControls c;
    c.editSpeedLimit = spinOf(editSpeedLimit);
    c.rgSpyModeOptions = rgSpyModeOptions->checkedId();
    c.cgSpyModeHours = bitsOf<24>(cgSpyModeHours.items);
    // isHidden reports an explicit hide, which stays meaningful before the dialog is shown,
    // whereas isVisible would be false for every widget then.
    c.cgSpyModeHoursVisible = !cgSpyModeHours.box->isHidden();
    c.cbEnableLog = cbEnableLog->isChecked();
    c.cbEnableAltMsg = cbEnableAltMsg->isChecked();
    c.cbRadarBidirectional = cbRadarBidirectional->isChecked();

    c.gbAlternateDisplayEnabled = gbAlternateDisplay->isEnabled();
    c.editAltSpeedLimit = spinOf(editAltSpeedLimit);
    c.cbAltSpyMode = cbAltSpyMode->isChecked();
    c.cgMonth = bitsOf<12>(cgMonth.items);
    c.cgDow = bitsOf<7>(cgDow.items);
    c.cgHours = bitsOf<24>(cgHours.items);

    c.editMinSpeed = spinOf(editMinSpeed);
    c.editMaxDistance = spinOf(editMaxDistance);
    c.rgLanguage = rgLanguage->checkedId();
    c.cbEnablePowerSaving = cbEnablePowerSaving->isChecked();
    c.gbPowerSavingOptionsEnabled = gbPowerSavingOptions->isEnabled();
    c.EditDisMsgBelow.Tenths = tenthsOf(EditDisMsgBelow);
    c.EditEnaMsgAbove.Tenths = tenthsOf(EditEnaMsgAbove);
    c.EditOnlyOverspeedBelow.Tenths = tenthsOf(EditOnlyOverspeedBelow);
    c.EditDisSpeedBelow.Tenths = tenthsOf(EditDisSpeedBelow);
    c.EditEnaSpeedAbove.Tenths = tenthsOf(EditEnaSpeedAbove);
    return c;
}

void TdlgEditParams::writeControls(const TEditParamsControls& c)
{
    setSpin(editSpeedLimit, c.editSpeedLimit);
    select(rgSpyModeOptions, c.rgSpyModeOptions);
    check(cgSpyModeHours.items, c.cgSpyModeHours);
    cbEnableLog->setChecked(c.cbEnableLog);
    cbEnableAltMsg->setChecked(c.cbEnableAltMsg);
    cbRadarBidirectional->setChecked(c.cbRadarBidirectional);

    setSpin(editAltSpeedLimit, c.editAltSpeedLimit);
    cbAltSpyMode->setChecked(c.cbAltSpyMode);
    check(cgMonth.items, c.cgMonth);
    check(cgDow.items, c.cgDow);
    check(cgHours.items, c.cgHours);

    setSpin(editMinSpeed, c.editMinSpeed);
    setSpin(editMaxDistance, c.editMaxDistance);
    select(rgLanguage, c.rgLanguage);
    cbEnablePowerSaving->setChecked(c.cbEnablePowerSaving);
    setTenths(EditDisMsgBelow, c.EditDisMsgBelow);
    setTenths(EditEnaMsgAbove, c.EditEnaMsgAbove);
    setTenths(EditOnlyOverspeedBelow, c.EditOnlyOverspeedBelow);
    setTenths(EditDisSpeedBelow, c.EditDisSpeedBelow);
    setTenths(EditEnaSpeedAbove, c.EditEnaSpeedAbove);

    // Enabling last: the click handlers that ran above agree with it.
    gbAlternateDisplay->setEnabled(c.gbAlternateDisplayEnabled);
    gbPowerSavingOptions->setEnabled(c.gbPowerSavingOptionsEnabled);
    cgSpyModeHours.box->setVisible(c.cgSpyModeHoursVisible);
}

void TdlgEditParams::ConfigToControls()
{
    // Starts from the current widget state, so any field the free function leaves alone is written
    // back as it was.
    TEditParamsControls c = readControls();
    ::ConfigToControls(FDisplayConfig, c);
    writeControls(c);
}

bool TdlgEditParams::ControlsToConfig()
{
    // A conversion that throws gives false, and the callers then stop without a message of their
    // own.
    try {
        ::ControlsToConfig(readControls(), FDisplayConfig);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Operations -----------------------------------------------------------------------------

int TdlgEditParams::DoEditParameters()
{
    if (FSignMode) {
        // In sign mode the configuration is read from the sign before the dialog opens. With no
        // connection or a failed read, the dialog is never shown and mrAbort is returned.
        if (!comm_ || !comm_->GetDisplayConfig(FDisplayConfig)) {
            showMessage(text("SID_ERROR_READ_PARAMETERS"));
            return mrAbort;
        }
    } else {
        SetDefaultDisplayConfig(FDisplayConfig);
    }
    ConfigToControls();
    // Any result other than Accepted, such as Cancel or closing the window, counts as mrCancel.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

bool TdlgEditParams::LoadParamsFile(const QString& fileName)
{
    // The file is read into a local, so a failed read leaves FDisplayConfig and the controls as
    // they were. The detailed error text is dropped in favour of the translated message.
    TDisplayConfig read;
    std::string error;
    if (!paramfile::ReadParamsFile(fileName.toStdString(), read, error)) {
        showMessage(text("SID_ERROR_READ_PARAMETERS"));
        return false;
    }
    FDisplayConfig = read;
    ConfigToControls();
    return true;
}

void TdlgEditParams::showMessage(const QString& message)
{
    // While the dialog is not yet shown, as when reading from the sign fails, messages go to the
    // host window instead.
    QWidget* parent = isVisible() ? this : parentWidget();
    if (MessageHook) {
        MessageHook(parent, message);
        return;
    }
    widgets::ShowMessage(parent, Messages, message);
}

QString TdlgEditParams::chooseFile(bool save)
{
    FileDialogRequest request;
    request.save = save;
    // The file dialog's caption is the button's current translated text without its ellipsis.
    request.caption = withoutEllipsis(save ? btnSaveAs->text() : btnOpen->text());
    request.directory = ParametersDir;
    request.nameFilter = qtNameFilter(text(save ? "siSaveDialogParam.Filter" : "siOpenDialogParam.Filter"));
    request.defaultSuffix = qs(paramfile::Extension);
    // A set FileDialogHook replaces the native dialog entirely, and its result is returned as is.
    if (FileDialogHook)
        return FileDialogHook(request);

    QFileDialog dialog(this, request.caption, request.directory, request.nameFilter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Cancelling or choosing nothing yields an empty string, which the callers treat as no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Every handler ends here: an error goes to the default error box and never leaves the slot.
void TdlgEditParams::guarded(const std::function<void()>& handler)
{
    widgets::guarded(isVisible() ? this : parentWidget(), Messages, handler);
}

void TdlgEditParams::btnOkClick()
{
    // Outside sign mode, OK only closes the dialog; settings reach a file only through Save As.
    if (!FSignMode) {
        accept();
        return;
    }
    if (!ControlsToConfig())
        return;
    bool written = false;
    {
        // The wait cursor lasts only for the write, so it is restored before any message box
        // appears.
        widgets::WaitCursor hourglass;
        written = comm_ && comm_->SetDisplayConfig(FDisplayConfig);
    }
    // On a failed write the dialog stays open, so the user can retry or cancel.
    if (!written) {
        showMessage(text("SID_ERROR_WRITE_CONFIG"));
        return;
    }
    accept();
}

void TdlgEditParams::btnOpenClick()
{
    const QString fileName = chooseFile(false);
    if (!fileName.isEmpty())
        LoadParamsFile(fileName);
}

void TdlgEditParams::btnSaveAsClick()
{
    // Controls are converted before the file dialog, so an invalid entry ends the save before any
    // file is chosen. The file gets FDisplayConfig, not the controls directly.
    if (!ControlsToConfig())
        return;
    const QString fileName = chooseFile(true);
    if (fileName.isEmpty())
        return;
    std::string error;
    if (!paramfile::WriteParamsFile(fileName.toStdString(), FDisplayConfig, error))
        showMessage(QString::fromStdString(error));
}

void TdlgEditParams::cbEnableAltMsgClick() { applyEnablingRules(); }

void TdlgEditParams::cbEnablePowerSavingClick() { applyEnablingRules(); }

void TdlgEditParams::rgSpyModeOptionsClick() { applyEnablingRules(); }

void TdlgEditParams::applyEnablingRules()
{
    // Only the three inputs of the rules are filled; the other fields of this fresh snapshot are
    // not read back.
    TEditParamsControls c;
    c.cbEnableAltMsg = cbEnableAltMsg->isChecked();
    c.cbEnablePowerSaving = cbEnablePowerSaving->isChecked();
    c.rgSpyModeOptions = rgSpyModeOptions->checkedId();
    ::ApplyEnablingRules(c);
    gbAlternateDisplay->setEnabled(c.gbAlternateDisplayEnabled);
    gbPowerSavingOptions->setEnabled(c.gbPowerSavingOptionsEnabled);
    cgSpyModeHours.box->setVisible(c.cgSpyModeHoursVisible);
}

// ---- Hosts ----------------------------------------------------------------------------------

int EditSignParameters(QWidget* mainWindow, translation::Dispatcher& dispatcher, TdmComm& comm,
                       const std::string& parametersDir, TdlgEditParams::MessageFunction showMessage,
                       widgets::MessageTexts messages)
{
    TdlgEditParams dlg(dispatcher, parametersDir, &comm, mainWindow);
    dlg.MessageHook = std::move(showMessage);
    dlg.Messages = messages;
    dlg.setSignMode(true);
    // Sign mode makes DoEditParameters read from the sign and OK write to it.
    return dlg.DoEditParameters();
}

int EditParameterFile(QWidget* mainWindow, translation::Dispatcher& dispatcher, const std::string& parametersDir,
                      const QString& closeCaption, TdlgEditParams::MessageFunction showMessage,
                      widgets::MessageTexts messages)
{
    TdlgEditParams dlg(dispatcher, parametersDir, nullptr, mainWindow);
    dlg.MessageHook = std::move(showMessage);
    dlg.Messages = messages;
    QPushButton* close = dlg.cancelButton();
    // For a file only Cancel stays, renamed and centred in the panel: its x is half the panel
    // width less half the button width.
    dlg.okButton()->hide();
    close->setText(closeCaption);
    close->move(dlg.bottomPanel()->width() / 2 - close->width() / 2, close->y());
    // No TdmComm is given, so settings are exchanged only through the Open and Save As buttons.
    return dlg.DoEditParameters();
}
