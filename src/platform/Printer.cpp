/*
 * Lays the lines out as one plain text document in a small fixed-width font and sends it to a PDF
 * file, or to a printer once the user has accepted the print dialog.
 */
#include "platform/Printer.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

namespace platform {

Status printLines(const QStringList& lines, const QString& title, const QString& pdfPath) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    if (!pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
    } else {
        QPrintDialog dlg(&printer);
        if (dlg.exec() != QDialog::Accepted) return failure(Fault::Cancelled);
    }
    QTextDocument doc;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(8);
    doc.setDefaultFont(font);
    doc.setPlainText(lines.join(QLatin1Char('\n')));
    doc.print(&printer);
    // print() returns nothing, so whether the job failed is read from the printer's state
    // afterwards.
    if (printer.printerState() == QPrinter::Error) return failure(Fault::WriteFailed, QStringLiteral("errore della stampante"));
    return success();
}

}  // namespace platform
