#pragma once
// Helpers of the report tests: PDF text through pdftotext, and small
// templates written inline.

#include "reports/PreparedReport.h"

#include <QByteArray>
#include <QString>

namespace zorvel::test {

// The text pdftotext reads from a PDF file, layout kept; fails the test when
// pdftotext cannot run.
QString pdfText(const QString& path);
// The number of pages of a PDF file (pdftotext ends every page with a form feed).
int pdfPageCount(const QString& path);
// Without any white space, the ideographic space U+3000 too: CJK text
// compares the same however it was spaced.
QString squeezed(const QString& text);
// Writes the report to a PDF and returns its text. With ZORVEL_KEEP_REPORTS
// set to a folder, the PDF stays there as <name>.pdf for a look.
QString renderedText(const reports::PreparedReport& report, const QString& name);
// A version 1 template around the given elements.
QByteArray rmf(const QString& body, const QString& page = QStringLiteral("<page size=\"A5\" margin=\"10\"/>"));

} // namespace zorvel::test
