#pragma once
// The printed chart report: one Letter page in landscape with 10 mm margins, holding the report chart
// as one picture stretched over the printable area. The chart paints itself through a callback into a
// picture of 980 x 740 units (1/96 inch, the printable area's size), which the page stretches; the
// same page goes to the preview, the printer and PDF files. The chart's footer is shown only while the
// report is produced.

#include "common/Translation.h"

#include <QRectF>
#include <QString>

#include <functional>

class QAction;
class QPainter;
class QPrinter;
class QWidget;

namespace report {

// Paints the chart into a rectangle of a painter.
using PagePainter = std::function<void(QPainter& painter, const QRectF& rect)>;
// Shows (true) or hides (false) the chart's footer.
using FooterSwitch = std::function<void(bool visible)>;
// Shows the page to the user; the standard one is ShowReportPreview.
using Preview = std::function<void(QWidget* parent, const PagePainter& paint)>;

// Size of the picture the chart paints into, in units of 1/96 inch.
inline constexpr double kPictureWidth = 980;
inline constexpr double kPictureHeight = 740;

// The text of the chart's footer: the setting Report/Footer.
QString ReportFooterText();

// Letter, landscape, 10 mm margins on each side.
void SetUpReportPage(QPrinter& printer);
// Paints the page on a printer (or any paint device set up as above).
void PaintReportPage(QPrinter& printer, const PagePainter& paint);
// Writes the page to a PDF file; throws std::runtime_error naming the file when it cannot be written.
void RenderReportPdf(const QString& fileName, const PagePainter& paint);

// The preview window, modal, at 100 %, with printing, page set-up and export to PDF; its texts in the
// active language of the dispatcher.
void ShowReportPreview(QWidget* parent, const PagePainter& paint, translation::Dispatcher& dispatcher);

// "Print": shows the footer, produces the page afresh in the preview, and hides the footer again when
// the preview closes or fails (the failure then reaches the caller).
void PrintReport(QWidget* parent, const PagePainter& paint, const FooterSwitch& footer, const Preview& preview);

// Wires the Report tab's "Print" action: its handler runs PrintReport with the standard preview, any
// error shown in the error box.
void ConnectPrintReport(QAction* action, QWidget* parent, PagePainter paint, FooterSwitch footer,
                        translation::Dispatcher& dispatcher);

} // namespace report
