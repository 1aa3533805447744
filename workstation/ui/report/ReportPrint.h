#pragma once
// The printed chart report: one Letter page in landscape with 10 mm margins, holding the report chart
// stretched over the printable area. The chart paints itself through a callback into the printable
// area in the device's own pixels, laid out for the page rather than for the screen; the same page goes
// to the preview, the printer and PDF files. The chart's footer is shown only while the report is
// produced.

#include "common/Translation.h"

#include <QRectF>
#include <QString>

#include <functional>

class QAction;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace velomet {

namespace report {

// Paints the chart into a rectangle of a painter.
using PagePainter = std::function<void(QPainter& painter, const QRectF& rect)>;
// Shows (true) or hides (false) the chart's footer.
using FooterSwitch = std::function<void(bool visible)>;
// Shows the page to the user; the standard one is ShowReportPreview.
using Preview = std::function<void(QWidget* parent, const PagePainter& paint)>;

// Resolution of the PDF files written, in dots per inch.
inline constexpr int kPdfResolution = 1200;

// The text of the chart's footer: the setting Report/Footer.
QString ReportFooterText();

// Letter, landscape, 10 mm margins on each side.
void SetUpReportPage(QPagedPaintDevice& device);
void SetUpReportPage(QPrinter& printer);
// Paints the page on a printer or PDF writer set up as above; throws std::runtime_error when the page
// cannot be produced (its message in the given language).
void PaintReportPage(QPagedPaintDevice& device, const PagePainter& paint, int language = translation::English);
// Writes the page to a PDF file, replacing it only by a complete file; throws std::runtime_error naming
// the file in the given language when it cannot be written (the old file is then unchanged).
void RenderReportPdf(const QString& fileName, const PagePainter& paint, int language = translation::English);

// The preview window, modal, fitted to the whole page, with printing, page set-up and export to PDF (its dialog opening
// in `folder`); its texts in the active language of the dispatcher.
void ShowReportPreview(QWidget* parent, const PagePainter& paint, translation::Dispatcher& dispatcher,
                       const QString& folder = {});

// "Print": shows the footer, produces the page afresh in the preview, and hides the footer again when
// the preview closes or fails (the failure then reaches the caller).
void PrintReport(QWidget* parent, const PagePainter& paint, const FooterSwitch& footer, const Preview& preview);

// Wires the Report tab's "Print" action: its handler runs PrintReport with the standard preview (its PDF
// dialog opening in `folder`), any error shown in the error box.
void ConnectPrintReport(QAction* action, QWidget* parent, PagePainter paint, FooterSwitch footer,
                        translation::Dispatcher& dispatcher, QString folder = {});

} // namespace report

} // namespace velomet
