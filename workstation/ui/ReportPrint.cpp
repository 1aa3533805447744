/*
 * Produces the report chart as one landscape Letter page. The chart's painter callback records
 * into a QPicture of fixed logical size, which PaintReportPage stretches over the printer's
 * printable area. The preview dialog repaints that page on each paintRequested and gets a PDF
 * export button on its toolbar. PrintReport wraps a preview with the footer switched on and off.
 * ConnectPrintReport wires PrintReport to an action and shows any error in the error box.
 */
#include "workstation/ui/ReportPrint.h"

#include "common/QtText.h"
#include "common/Settings.h"
#include "widgets/Guard.h"
#include "workstation/store/MainData.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace report {

namespace {

constexpr translation::Entry kPreviewEntries[] = {
    {"frmPreview", "Preview", "Aperçu"},
    {"acnExportPdf", "Export to PDF...", "Exporter en PDF..."},
    {"SavePdfDialog.Filter", "PDF File (*.pdf)", "Fichier PDF (*.pdf)"},
};
const translation::Table kPreviewTable{kPreviewEntries};

constexpr const char* kDefaultFooter = "Tavrik Services";

QString text(const char* key, int language)
{
    // An empty entry in the requested language falls back to the English text; a key found in
    // neither gives an empty string.
    const std::string t = kPreviewTable.text(key, language);
    return qs(t.empty() ? kPreviewTable.text(key, translation::English) : t);
}

// The error box's button follows the program's language.
widgets::MessageTexts messageTexts(const translation::Dispatcher& dispatcher)
{
    return {&TdmMain::siLangMain, &dispatcher};
}

QIcon pdfIcon()
{
    // A 24 x 24 icon drawn at runtime: a white page with a red border and the word PDF on it.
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

QString ReportFooterText() { return qs(settings::readString("Report", "Footer", kDefaultFooter)); }

void SetUpReportPage(QPrinter& printer)
{
    printer.setFullPage(false);
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                             QPageLayout::Millimeter);
    if (!printer.setPageLayout(layout)) {
        // The printer's own minimum margins are larger: keep the page and orientation at least.
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Landscape);
    }
}

void PaintReportPage(QPrinter& printer, const PagePainter& paint)
{
    // The chart paints into a picture of kPictureWidth x kPictureHeight units of 1/96 inch, as on a
    // screen; the picture is then stretched over the printable area (its aspect ratio not kept).
    QPicture picture;
    {
        QPainter recorder(&picture);
        // The recorder's painter ends when the block closes, which finishes the picture before it
        // is played back.
        paint(recorder, QRectF(0, 0, kPictureWidth, kPictureHeight));
    }

    QPainter p;
    // A failed begin leaves nothing painted; RenderReportPdf turns this error into one that names
    // the file.
    if (!p.begin(&printer))
        throw std::runtime_error("The report page cannot be produced");
    // With full-page mode off, the painter's origin is the top-left corner of the printable area,
    // so the area starts at 0,0 and only its size is taken.
    const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    p.fillRect(area, Qt::white);
    // A picture plays back at the device's resolution over 96 dots per inch: undo that, then stretch.
    const double dpiX = printer.logicalDpiX() / 96.0;
    const double dpiY = printer.logicalDpiY() / 96.0;
    // E.g. at a logical 1200 dpi the picture plays back 12.5 times larger, 12250 x 9250 pixels;
    // the two scale factors then fit that onto the area's width and height separately.
    p.scale(area.width() / (kPictureWidth * dpiX), area.height() / (kPictureHeight * dpiY));
    // The clip, in scaled coordinates, keeps anything the chart painted outside its rectangle off
    // the page.
    p.setClipRect(QRectF(0, 0, kPictureWidth * dpiX, kPictureHeight * dpiY));
    p.drawPicture(0, 0, picture);
    p.end();
}

void RenderReportPdf(const QString& fileName, const PagePainter& paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    SetUpReportPage(printer);
    try {
        PaintReportPage(printer, paint);
    } catch (const std::runtime_error&) {
        // Only std::runtime_error from painting is turned into the file message; other exceptions
        // pass through unchanged.
        throw std::runtime_error("Cannot write \"" + fileName.toStdString() + "\"");
    }
}

void ShowReportPreview(QWidget* parent, const PagePainter& paint, translation::Dispatcher& dispatcher)
{
    const int language = dispatcher.language();
    QPrinter printer(QPrinter::HighResolution);
    SetUpReportPage(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(text("frmPreview", language));
    QSize size(1100, 800);
    // The 1100 x 800 default is cut down to the screen's available size; with no screen found it
    // stays as it is.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    dialog.resize(size);

    // An error while the page is produced closes the preview and reaches the caller.
    std::exception_ptr failure;
    // The lambda captures by reference, which holds because exec() runs within this function;
    // after a failure, later paint requests do nothing.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        if (failure)
            return;
        try {
            PaintReportPage(*target, paint);
        } catch (...) {
            failure = std::current_exception();
            // The reject is queued rather than done inside the paint request, so the dialog closes
            // from its own event loop; the stored exception is rethrown once exec returns.
            QTimer::singleShot(0, &dialog, &QDialog::reject);
        }
    });

    // The dialog's first QToolBar child gets the export button; if none is found the preview opens
    // without it.
    if (auto* toolBar = dialog.findChild<QToolBar*>()) {
        toolBar->addSeparator();
        QAction* exportPdf = toolBar->addAction(pdfIcon(), text("acnExportPdf", language));
        exportPdf->setObjectName(QStringLiteral("acnExportPdf"));
        QObject::connect(exportPdf, &QAction::triggered, &dialog, [&dialog, &paint, &dispatcher, language] {
            widgets::guarded(&dialog, messageTexts(dispatcher), [&] {
                const QString name = QFileDialog::getSaveFileName(&dialog, text("acnExportPdf", language), QString(),
                                                                  text("SavePdfDialog.Filter", language));
                if (name.isEmpty())
                    return;
                // A name with no suffix gets .pdf, e.g. report becomes report.pdf, while
                // report.txt is kept as typed; an error appears in the error box and the preview
                // stays open.
                RenderReportPdf(QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".pdf") : name, paint);
            });
        });
    }
    // Opens at 100 %, chosen through the window's own zoom list so that its buttons agree.
    QTimer::singleShot(0, &dialog, [&dialog] {
        // The first combo box child is treated as the zoom list; when it has no 100% item, or
        // already shows it, the preview widget's factor is set to 1.0 directly.
        auto* zoom = dialog.findChild<QComboBox*>();
        const int hundred = zoom ? zoom->findText(QStringLiteral("100%")) : -1;
        if (hundred >= 0 && zoom->currentIndex() != hundred) {
            zoom->setCurrentIndex(hundred);
        } else if (auto* view = dialog.findChild<QPrintPreviewWidget*>()) {
            view->setZoomMode(QPrintPreviewWidget::CustomZoom);
            view->setZoomFactor(1.0);
        }
    });
    dialog.exec();
    // The rethrow comes after the dialog has closed, so the caller receives the painting error
    // itself.
    if (failure)
        std::rethrow_exception(failure);
}

void PrintReport(QWidget* parent, const PagePainter& paint, const FooterSwitch& footer, const Preview& preview)
{
    // The footer stays on for the whole preview, printing and export included, and is turned off
    // on both the normal and the exceptional path.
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
                        translation::Dispatcher& dispatcher)
{
    // parent is the connection's context, so the handler is dropped when parent is destroyed;
    // dispatcher is held by reference and must outlive the connection.
    QObject::connect(action, &QAction::triggered, parent,
                     [parent, paint = std::move(paint), footer = std::move(footer), &dispatcher] {
                         widgets::guarded(parent, messageTexts(dispatcher), [&] {
                             PrintReport(parent, paint, footer, [&](QWidget* p, const PagePainter& page) {
                                 ShowReportPreview(p, page, dispatcher);
                             });
                         });
                     });
}

} // namespace report
