#include "workstation/ui/AboutForm.h"

#include "widgets/DesignPixels.h"
#include "widgets/Text.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace velomet {

namespace {

// Each entry pairs a widget key with its text in two languages. ApplyCaption recognises these same
// keys.
constexpr translation::Entry siLLEntries[] = {
    {"TfrmAbout", "About", "À propos de"},
    {"StaticText1", "Velomet Application 40K", "Interface Velomet 40K"},
    {"StaticText2", "© Tavrik Services. All rights reserved.", "© Tavrik Services. Tous droits réservés."},
    {"btnClose", "Close", "Fermer"},
};

// The picture is drawn in these design coordinates, and the painter's scale maps them onto the
// size that was asked for.
constexpr int PictureWidth = 337;
constexpr int PictureHeight = 189;

// The box's picture, a speed sign on a road at dusk, drawn on its design's 337 x 189 and scaled to `size`.
QPixmap aboutPicture(const QSize& size)
{
    // The sky gradient fills the whole design rectangle, which the scale maps onto the whole
    // pixmap, so no earlier fill is needed.
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale is the target size over the design size: at 674 x 378, each design unit is 2
    // pixels.
    p.scale(static_cast<double>(size.width()) / PictureWidth, static_cast<double>(size.height()) / PictureHeight);
    QLinearGradient sky(0, 0, 0, PictureHeight);
    sky.setColorAt(0, QColor(0, 64, 112));
    sky.setColorAt(1, QColor(0, 128, 192));
    p.fillRect(QRect(0, 0, PictureWidth, PictureHeight), sky);
    p.setBrush(QColor(60, 60, 60));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(120, 189), QPoint(165, 120), QPoint(175, 120), QPoint(220, 189)}));
    p.fillRect(QRect(236, 70, 6, 119), QColor(150, 150, 150));
    p.setBrush(Qt::black);
    p.setPen(QPen(QColor(230, 230, 230), 3));
    // The sign and its digits share one rectangle, so the number is centred on the sign.
    p.drawRoundedRect(QRect(204, 28, 70, 52), 6, 6);
    QFont digits(QStringLiteral("Monospace"));
    digits.setPixelSize(34);
    digits.setBold(true);
    p.setFont(digits);
    p.setPen(QColor(255, 190, 0));
    p.drawText(QRect(204, 28, 70, 52), Qt::AlignCenter, QStringLiteral("40"));
    QFont title;
    title.setPixelSize(28);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(16, 20, 180, 80), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Velomet\n40K"));
    return picture;
}

} // namespace

const translation::Table TfrmAbout::siLLTable{siLLEntries};

TfrmAbout::TfrmAbout(translation::Dispatcher& dispatcher, const std::string& appVersionText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(qs(siLLTable.text("TfrmAbout", translation::English)));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // designPixels converts the design size for this widget. The label is fixed to that size, so
    // the layout neither shrinks nor stretches the picture.
    const QSize pictureSize(widgets::designPixels(*this, PictureWidth), widgets::designPixels(*this, PictureHeight));
    Image1->setPixmap(aboutPicture(pictureSize));
    Image1->setFixedSize(pictureSize);
    Image1->setScaledContents(true);

    // Each label starts with its English text under its own key. Label1 is built the same way, but
    // its key is not in the table, and the end of the constructor replaces its text with the
    // version.
    auto plainLabel = [this](const char* name) {
        QLabel* label = widgets::plainLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        label->setText(qs(siLLTable.text(name, translation::English)));
        return label;
    };
    StaticText1 = plainLabel("StaticText1");
    QFont big = StaticText1->font();
    big.setPointSize(12);
    big.setBold(true);
    StaticText1->setFont(big);
    Label1 = plainLabel("Label1");
    StaticText2 = plainLabel("StaticText2");
    StaticText2->setWordWrap(true);

    btnClose = new QPushButton(qs(siLLTable.text("btnClose", translation::English)), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Enter presses it, and pressing it accepts the dialog.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept); // btnCloseClick

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
    layout->addWidget(StaticText1);
    layout->addWidget(Label1);
    layout->addWidget(StaticText2);
    layout->addWidget(btnClose, 0, Qt::AlignHCenter);
    // SetFixedSize makes the dialog take the layout's size hint, in keeping with the fixed-size
    // window hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Created after every captioned widget exists, because its callback writes to them through
    // ApplyCaption. The callback applies every table entry for the language it is given.
    siLL = std::make_unique<translation::Translator>(dispatcher, siLLTable, [this](int language) {
        siLLTable.apply(language, [this](std::string_view key, std::string_view text) { ApplyCaption(key, text); });
    });
    // FormCreate
    Label1->setText(qs(appVersionText));
}

TfrmAbout::~TfrmAbout() = default;

// Keys without a branch here are ignored.
void TfrmAbout::ApplyCaption(std::string_view key, std::string_view text)
{
    const QString caption = qs(text);
    if (key == "TfrmAbout")
        setWindowTitle(caption);
    else if (key == "StaticText1")
        StaticText1->setText(caption);
    else if (key == "StaticText2")
        StaticText2->setText(caption);
    else if (key == "btnClose")
        btnClose->setText(caption);
}

} // namespace velomet
