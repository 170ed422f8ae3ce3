/*
 * Builds the two CSV texts in memory from the syrup, water-mapping and statistics tables, then
 * writes each to a folder for the drive under the media folder. A failure goes both to the warning
 * log and to the system messages. exportData writes the values file, then the data file, and stops
 * at the first failure. Each file takes its own stamp just before it is written, so the two names
 * can differ by a minute. The content builders take no drive, so the texts can be built without
 * writing anything.
 */
#include "marketingdataexport.h"

#include "clock.h"
#include "systemmessage.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablewatermapping.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace {

// Each field passes through csvField, the fields are joined by commas, and the line goes out as
// UTF-8 ending in "\n"; for example {"a,b", "c"} becomes "a,b" in quotes, then ",c", then "\n".
void appendLine(QByteArray& out, const QStringList& fields)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += MarketingDataExport::csvField(fields.at(i));
    }
    out += line.toUtf8();
    out += '\n';
}

void logFailure(const QString& fileName, const QString& error)
{
    qWarning().noquote() << "Failed to write to " << fileName << error;
    // The same text goes to both logs; the system message is stamped with the current time and
    // tagged with this program's service.
    SystemMessage::Message m{
        SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName()),
        SystemMessage::TypeWarning,
        QStringLiteral("Marketing Export failed- [%1 - %2]").arg(fileName, error),
        QDateTime::currentDateTime()};
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::log(m);
}

} // namespace

MarketingDataExport::MarketingDataExport(QObject* parent) : QObject(parent)
{
}

QString MarketingDataExport::targetFolder(const QString& mediaDeviceName)
{
    // For example, device "USB1" with home folder "/home/op" gives mediaDir() followed by
    // "op/USB1/".
    return TidewellPaths::mediaDir() + QDir(QDir::homePath()).dirName() + QLatin1Char('/') + mediaDeviceName
        + QLatin1Char('/');
}

QString MarketingDataExport::csvField(const QString& text)
{
    // Only comma, double quote, LF and CR force quotes; an empty text or one without them comes
    // back unchanged.
    static const QString special = QStringLiteral(",\"\n\r");
    bool needsQuotes = false;
    for (const QChar c : text) {
        if (special.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted = text;
    // For example, He said "hi" becomes "He said ""hi""", with the inner quotes doubled inside the
    // outer pair.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray MarketingDataExport::marketingValuesContent()
{
    QByteArray out;
    appendLine(out, {QStringLiteral("Type"), QStringLiteral("Syrup Name"), QStringLiteral("Syrup Ratio"),
                     QStringLiteral("Water Type")});
    TableSyrups syrups;
    for (const SyrupsData& s : syrups.getSyrupsDataList())
        appendLine(out, {s.type, s.name, s.ratio, s.waterValves});
    // A second header row opens the water section, with three columns where the syrup rows have
    // four, so the rows of this file differ in width.
    appendLine(out, {QStringLiteral("Type"), QStringLiteral("Water Name"), QStringLiteral("Flow rate")});
    for (const WaterData& w : TableWaterMapping::getWaterFlowRates())
        appendLine(out, {w.name, w.userDefinedName, w.flowRate});
    return out;
}

QByteArray MarketingDataExport::marketingDataContent()
{
    QByteArray out;
    appendLine(out, {QStringLiteral("Brand Name"), QStringLiteral("Flavor List"), QStringLiteral("Drink Ounces"),
                     QStringLiteral("Count"), QStringLiteral("Milliseconds"), QStringLiteral("Water Type"),
                     QStringLiteral("Date Time")});
    TableStats stats;
    // Row by row: a year of hour rows stays one text in memory, not a list
    // of records besides it.
    stats.getDataForExport([&out](const StatData& d) {
        // The flavors are joined by "+" first; the joined text is then still quoted by csvField if
        // it holds a special character.
        appendLine(out, {d.name, d.flavors.join(QLatin1Char('+')), d.ounces, d.count, d.msec, d.waterType, d.date});
        return true;
    });
    return out;
}

QString MarketingDataExport::stamp()
{
    return Clock::now().toString(QStringLiteral("MM-dd-yyyy-HHmm"));
}

bool MarketingDataExport::writeFile(const QString& mediaDeviceName, const QString& kind, const QString& stamp,
                                    const QByteArray& content)
{
    const QString fileName = QStringLiteral("%1-%2.csv").arg(kind, stamp);
    QFile file(targetFolder(mediaDeviceName) + fileName);
    // Truncate means a file with the same name, from an export in the same minute, is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logFailure(fileName, file.errorString());
        return false;
    }
    // A full or pulled drive shows in the write, the flush or the close.
    const bool written = file.write(content) == content.size() && file.flush();
    // The first error is kept: a failed write or flush gives its text before closing, and close
    // itself is checked only when those succeeded.
    QString error = written ? QString() : file.errorString();
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError)
        error = file.errorString();
    if (!written || !error.isEmpty()) {
        logFailure(fileName, error);
        return false;
    }
    return true;
}

bool MarketingDataExport::exportMarketingValues(const QString& mediaDeviceName)
{
    // An empty name would put the file straight into the media folder, so it is refused with false
    // and nothing is logged.
    if (mediaDeviceName.isEmpty())
        return false;
    const QString when = stamp();
    return writeFile(mediaDeviceName, QStringLiteral("Marketing-Values"), when, marketingValuesContent());
}

bool MarketingDataExport::exportMarketingData(const QString& mediaDeviceName)
{
    if (mediaDeviceName.isEmpty())
        return false;
    const QString when = stamp();
    return writeFile(mediaDeviceName, QStringLiteral("Marketing-Data"), when, marketingDataContent());
}

bool MarketingDataExport::exportData(const QString& mediaDeviceName)
{
    // When the data file fails, the values file already written stays on the drive.
    if (!exportMarketingValues(mediaDeviceName))
        return false;
    return exportMarketingData(mediaDeviceName);
}

bool MarketingDataExport::clearMarketingData()
{
    return TableStats::restoreTableDefaults();
}
