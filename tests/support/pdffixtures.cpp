/*
 * Builds files for the manual tests: a multi-page PDF drawn with QPdfWriter, an encrypted copy
 * made by the qpdf tool, a cut-short copy and a plain text file. Each helper reports success as a
 * bool. Parent folders are created for the generated files but not for the copies.
 */
#include "pdffixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStringList>

namespace PdfFixtures {

bool writePdf(const QString& path, int pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi painter units are points, so y 780 still lies inside an A4 page of about 842
    // points.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Service manual"));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts on page one, so a new page is asked for only from page two.
        if (page > 1 && !writer.newPage())
            return false;
        QFont big = painter.font();
        big.setPointSize(48);
        painter.setFont(big);
        painter.drawText(QRect(40, 40, 500, 80), Qt::AlignLeft, QStringLiteral("Page %1").arg(page));
        QFont small = big;
        small.setPointSize(11);
        painter.setFont(small);
        for (int line = 0; line < 30; ++line)
            painter.drawText(40, 160 + line * 20, QStringLiteral("Step %1.%2: check the barrel seal and the valve.").arg(page).arg(line + 1));
        painter.fillRect(QRect(40, 780, 200, 20), Qt::darkBlue);
    }
    // end() reports whether the painting finished, and that is the result.
    return painter.end();
}

bool lockPdf(const QString& from, const QString& to)
{
    // Removed first, so a failed qpdf run leaves no old file behind.
    QFile::remove(to);
    // The arguments are the user password, the owner password and a 256-bit key. -- ends the
    // options before the input and output names.
    return QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user-secret"),
                                                       QStringLiteral("owner-secret"), QStringLiteral("256"),
                                                       QStringLiteral("--"), from, to}) == 0;
}

bool truncateCopy(const QString& from, const QString& to, int bytes)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // read() stops at the end of the source: asking 400 bytes of a 1000-byte file copies 400,
    // while a 300-byte source is copied whole.
    const QByteArray data = in.read(bytes);
    return out.write(data) == data.size();
}

bool writeText(const QString& path, const QStringList& lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& line : lines)
        f.write(line.toUtf8() + '\n');
    // The results of the writes are not checked; once the file opens, the result is true.
    return true;
}

} // namespace PdfFixtures
