#pragma once
// Draws prepared pages with QPainter: on a printer, into a PDF file, or into
// an image.

#include "PreparedReport.h"

#include <QImage>
#include <QPageLayout>
#include <QString>
#include <stdexcept>

class QPainter;
class QPrinter;

namespace zorvel::reports {

// The output could not be written (file not writable, printer not ready).
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};

// The paper of a page setup, without margins (the pages carry their own).
QPageLayout pageLayout(const PageSetup& page);
// Draws a page with the paper's top left corner at the painter's origin.
void paintPage(QPainter& p, const PreparedPage& page, double dotsPerMm);
// Prints every page, or the printer's page range when one is set, on the
// printer's paper (the caller sets it: the template's, or the one chosen in
// the print dialog), shrunk when the paper is smaller. Printed to a
// PDF file, its text reads as the characters drawn, as with writePdf().
void printPages(const PreparedReport& report, QPrinter& printer);
// Writes the report as a PDF file whose text (copied, searched, extracted)
// reads as the characters drawn; throws OutputError.
void writePdf(const PreparedReport& report, const QString& path);
// One page as a picture on white paper.
QImage pageImage(const PreparedReport& report, int page, double dpi);

} // namespace zorvel::reports
