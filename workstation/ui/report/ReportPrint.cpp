/*
 * Produces one report page for the preview, the printer and PDF files through a single path.
 * SetUpReportPage fixes Letter landscape with 10 mm margins. PaintReportPage fills the printable
 * area with white, clips to it and hands it to the caller's PagePainter. RenderReportPdf paints
 * into an in-memory PDF writer before the target file is touched. ShowReportPreview repaints
 * through the same callback on each paint request and carries any exception out of the dialog.
 * PrintReport shows the footer around any preview, and ConnectPrintReport binds that chain to an
 * action whose errors go to the guarded error box.
 */
#include "workstation/ui/report/ReportPrint.h"

#include "common/QtText.h"
#include "common/SafeFile.h"
#include "common/Settings.h"
#include "widgets/Guard.h"
#include "workstation/store/MainData.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <exception>
#include <stdexcept>
#include <system_error>

namespace velomet {

namespace report {

namespace {

constexpr translation::Entry kPreviewEntries[] = {
    {"frmPreview", "Preview", "Aperçu"},
    {"acnExportPdf", "Export to PDF...", "Exporter en PDF..."},
    {"SavePdfDialog.Filter", "PDF File (*.pdf)", "Fichier PDF (*.pdf)"},
    {"SID_PAGE_NOT_PRODUCED", "The report page cannot be produced", "La page du rapport ne peut pas être produite"},
};
const translation::Table kPreviewTable{kPreviewEntries};

constexpr const char* kDefaultFooter = "Tavrik Services";

// An empty text in the given language falls back to the English entry, so an untranslated key
// still shows a caption.
QString text(const char* key, int language)
{
    const std::string t = kPreviewTable.text(key, language);
    return qs(t.empty() ? kPreviewTable.text(key, translation::English) : t);
}

// The error box's button follows the program's language.
widgets::MessageTexts messageTexts(const translation::Dispatcher& dispatcher)
{
    return {&TdmMain::siLangMain, &dispatcher};
}

// Draws the export action's icon at run time: a white 16 by 20 page with a dark red outline and
// bold 8-pixel lettering on a transparent 24-pixel square.
QIcon pdfIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(4, 2, 16, 20), Qt::white);
    p.setPen(QColor(180, 30, 30));
    p.drawRect(QRect(4, 2, 15, 19));
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(4, 8, 16, 10), Qt::AlignCenter, QStringLiteral("PDF"));
    return QIcon(pixmap);
}

} // namespace

// The setting is read on every call, so a changed footer applies to the next report produced.
QString ReportFooterText() { return qs(settings::readString("Report", "Footer", kDefaultFooter)); }

void SetUpReportPage(QPagedPaintDevice& device)
{
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                             QPageLayout::Millimeter);
    if (!device.setPageLayout(layout)) {
        // The printer's own minimum margins are larger: keep the page and orientation at least.
        device.setPageSize(QPageSize(QPageSize::Letter));
        device.setPageOrientation(QPageLayout::Landscape);
    }
}

void SetUpReportPage(QPrinter& printer)
{
    // Without full-page mode the painter's origin and the device's width and height cover only the
    // printable area inside the margins, which PaintReportPage relies on.
    printer.setFullPage(false);
    // The cast selects the general overload rather than calling this one again.
    SetUpReportPage(static_cast<QPagedPaintDevice&>(printer));
}

void PaintReportPage(QPagedPaintDevice& device, const PagePainter& paint, int language)
{
    QPainter p;
    // A failed begin and a failed end both throw the same translated message.
    if (!p.begin(&device))
        throw std::runtime_error(text("SID_PAGE_NOT_PRODUCED", language).toStdString());
    // The painter starts at the printable area's corner, in the device's pixels; the chart lays itself out
    // for the device's resolution, so that the page is the same whatever the screen.
    const QRectF area(0, 0, device.width(), device.height());
    p.fillRect(area, Qt::white);
    // The clip keeps anything the chart draws outside its rectangle from reaching the margins.
    p.setClipRect(area);
    paint(p, area);
    if (!p.end())
        throw std::runtime_error(text("SID_PAGE_NOT_PRODUCED", language).toStdString());
}

void RenderReportPdf(const QString& fileName, const PagePainter& paint, int language)
{
    // The page is made in memory, then written through a temporary file that takes the name only when
    // every byte is on the disk.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        // At 1200 dpi the printable width of 279.4 − 20 = 259.4 mm is about 12255 device pixels,
        // and the height of 195.9 mm is about 9255; these are the columns the chart draws on.
        writer.setResolution(kPdfResolution);
        SetUpReportPage(writer);
        PaintReportPage(writer, paint, language);
    }
    const QByteArray& pdf = bytes.data();
    try {
        safefile::writeFileReplacing(fileName.toStdString(), pdf.constData(), std::size_t(pdf.size()));
    } catch (const std::system_error& e) {
        throw std::runtime_error(translation::cannotWriteText(
            fileName.toStdString(), translation::systemErrorText(e.code(), language), language));
    }
}

void ShowReportPreview(QWidget* parent, const PagePainter& paint, translation::Dispatcher& dispatcher,
                       const QString& folder)
{
    const int language = dispatcher.language();
    QPrinter printer(QPrinter::HighResolution);
    SetUpReportPage(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(text("frmPreview", language));
    QSize size(1100, 800);
    // The dialog asks for 1100 by 800, shrunk on each side to the available screen area. Without a
    // parent the primary screen is used; without any screen the size stays.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    dialog.resize(size);

    // An error while the page is produced closes the preview and reaches the caller.
    std::exception_ptr failure;
    // Runs on every repaint of the preview. Once a failure is stored, later requests are ignored,
    // and reject is queued to the event loop rather than called while the dialog is still handling
    // the request.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        if (failure)
            return;
        try {
            PaintReportPage(*target, paint, language);
        } catch (...) {
            failure = std::current_exception();
            QTimer::singleShot(0, &dialog, &QDialog::reject);
        }
    });

    // The toolbar is found by type among the dialog's children; without one, the preview offers no
    // PDF export.
    if (auto* toolBar = dialog.findChild<QToolBar*>()) {
        toolBar->addSeparator();
        QAction* exportPdf = toolBar->addAction(pdfIcon(), text("acnExportPdf", language));
        exportPdf->setObjectName(QStringLiteral("acnExportPdf"));
        // The captures refer to locals of ShowReportPreview, which stay alive while exec blocks on
        // the dialog.
        QObject::connect(exportPdf, &QAction::triggered, &dialog, [&dialog, &paint, &dispatcher, &folder, language] {
            widgets::guarded(&dialog, messageTexts(dispatcher), [&] {
                const QString name = QFileDialog::getSaveFileName(&dialog, text("acnExportPdf", language), folder,
                                                                  text("SavePdfDialog.Filter", language));
                if (name.isEmpty())
                    return;
                // A name without a suffix gets one, so "report" becomes "report.pdf" while
                // "report.v2" is kept. Errors go to the error box and the preview stays open.
                RenderReportPdf(QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".pdf") : name, paint,
                                language);
            });
        });
    }
    // Opens on the whole page, chosen through the window's own "Fit page" button so that its buttons agree.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto* fitPage = dialog.findChild<QAction*>(QStringLiteral("fitPageAction"))) {
            fitPage->trigger();
        } else if (auto* view = dialog.findChild<QPrintPreviewWidget*>()) {
            view->fitInView();
        }
    });
    dialog.exec();
    // The stored error is rethrown only after exec returns, so the dialog is closed before the
    // caller sees it.
    if (failure)
        std::rethrow_exception(failure);
}

void PrintReport(QWidget* parent, const PagePainter& paint, const FooterSwitch& footer, const Preview& preview)
{
    // The footer is hidden again on both paths, the normal return and the exception, which is then
    // rethrown unchanged.
    footer(true);
    try {
        preview(parent, paint);
    } catch (...) {
        footer(false);
        throw;
    }
    footer(false);
}

void ConnectPrintReport(QAction* action, QWidget* parent, PagePainter paint, FooterSwitch footer,
                        translation::Dispatcher& dispatcher, QString folder)
{
    // paint, footer and folder are moved into the handler, so the connection owns them. The
    // dispatcher is held by reference and must outlive the connection, which ends with parent.
    QObject::connect(action, &QAction::triggered, parent,
                     [parent, paint = std::move(paint), footer = std::move(footer), &dispatcher,
                      folder = std::move(folder)] {
                         widgets::guarded(parent, messageTexts(dispatcher), [&] {
                             PrintReport(parent, paint, footer, [&](QWidget* p, const PagePainter& page) {
                                 ShowReportPreview(p, page, dispatcher, folder);
                             });
                         });
                     });
}

} // namespace report

} // namespace velomet
