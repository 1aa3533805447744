/*
 * Shows a fixed-size window holding a file name above a progress bar, and maps a progress sink's
 * begin, file, step and end calls onto it. ProgressWindow creates a TfrmProgress in ProgressBegin,
 * updates it through SetFile and SetPosition while it exists, and destroys it in ProgressEnd; file
 * and step calls made while no form exists are ignored. Counts arrive as 64-bit values and
 * barValue scales them to the bar's int range. The window ignores close requests, so it goes away
 * only when ProgressEnd deletes it.
 */
#include "workstation/ui/ProgressForm.h"

#include "common/QtText.h"
#include "widgets/DesignPixels.h"
#include "widgets/Text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace velomet {

namespace {

// The bar counts in int: a larger count is shown in proportion.
int barValue(qint64 value, qint64 maximum)
{
    // A maximum that fits in int is used unchanged; a larger one is mapped onto 0..INT_MAX, e.g.
    // value 3e9 of maximum 6e9 gives about INT_MAX / 2.
    if (maximum <= INT_MAX)
        return static_cast<int>(value);
    return static_cast<int>(static_cast<double>(value) * INT_MAX / static_cast<double>(maximum));
}

} // namespace

TfrmProgress::TfrmProgress(QWidget* owner, const QString& ACaption)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmProgress");
    setWindowTitle(ACaption);
    QFont f("Segoe UI");
    f.setPointSize(9);
    setFont(f);

    LabelFilename = widgets::plainLabel(this);
    LabelFilename->setObjectName("LabelFilename");
    LabelFilename->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sizes of the design are pixels of the window's font.
    const auto px = [this](int pixels) { return widgets::designPixels(*this, pixels); };
    LabelFilename->setFixedHeight(px(17));

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setFixedHeight(px(22));
    ProgressBar->setRange(0, 1); // a maximum of 0 would make an endless busy bar
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(4), px(2), px(4), px(2));
    layout->setSpacing(px(2));
    layout->addWidget(LabelFilename);
    layout->addWidget(ProgressBar);
    setFixedSize(px(468), layout->sizeHint().height());
}

void TfrmProgress::SetFile(const QString& fileName, qint64 maximum)
{
    LabelFilename->setText(fileName);
    // A negative maximum is treated as 0; the bar's own maximum stays at least 1, so a file with
    // no records still shows an empty, determinate bar.
    FMaximum = std::max<qint64>(maximum, 0);
    ProgressBar->setRange(0, std::max(1, barValue(FMaximum, FMaximum)));
    ProgressBar->setValue(0);
}

void TfrmProgress::SetPosition(qint64 position)
{
    // Clamping keeps the value inside the range that SetFile set: a position past the maximum
    // shows a full bar, a negative one an empty bar.
    const qint64 p = std::clamp<qint64>(position, 0, FMaximum);
    ProgressBar->setValue(barValue(p, FMaximum));
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        // Centres the window on the owner's frame before the base class handles the show.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

void TfrmProgress::closeEvent(QCloseEvent* event)
{
    event->ignore(); // it goes when its pass ends
}

ProgressWindow::ProgressWindow(QWidget* owner) : FOwner(owner) {}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::ProgressBegin(const std::string& caption, const std::string& fileName, std::int64_t maximum)
{
    // A new form is made for each pass; assigning the unique_ptr deletes any form left over from
    // an earlier pass that did not end.
    FForm = std::make_unique<TfrmProgress>(FOwner, qs(caption));
    FForm->SetFile(qs(fileName), maximum);
    FForm->show();
}

void ProgressWindow::ProgressFile(const std::string& fileName, std::int64_t maximum)
{
    if (FForm)
        FForm->SetFile(qs(fileName), maximum);
}

void ProgressWindow::ProgressStep(std::int64_t position)
{
    if (FForm)
        FForm->SetPosition(position);
}

void ProgressWindow::ProgressEnd() noexcept
{
    // Resetting an empty pointer does nothing, so calling ProgressEnd twice, or without a begin,
    // is harmless.
    FForm.reset();
}

void ProgressWindow::ProcessPendingEvents()
{
    // Runs the queued events, so the label and bar repaint while the long operation keeps this
    // thread busy.
    QCoreApplication::processEvents();
}

} // namespace velomet
