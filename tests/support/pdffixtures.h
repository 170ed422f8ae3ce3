#pragma once
// PDF manuals made at test time: numbered A4 pages from QPdfWriter, a copy
// locked with qpdf, a truncated copy.

#include <QString>

namespace PdfFixtures {

// `pages` A4 pages, each with its number in large type and some lines.
bool writePdf(const QString& path, int pages);
// A copy that needs a user password to open (qpdf, AES-256).
bool lockPdf(const QString& from, const QString& to);
// The first `bytes` bytes of a file.
bool truncateCopy(const QString& from, const QString& to, int bytes);
// A text file of these lines, each ended by a line feed.
bool writeText(const QString& path, const QStringList& lines);

} // namespace PdfFixtures
