#include "qmldatetimecontroller.h"

#include "scriptlauncher.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

QMLDateTimeController::QMLDateTimeController(QQuickItem* parent) : QQuickItem(parent)
{
    readSystemZone();
    listZones(TidewellPaths::zoneInfoDir(), false);
}

void QMLDateTimeController::setCommandLimitsMs(int startMs, int finishMs)
{
    m_startLimitMs = startMs;
    m_finishLimitMs = finishMs;
}

// One listing pass: the folders (and, inside Europe and US, the files) of a
// folder by name ignoring case, folders last. Files become "<folder>/<file>".
void QMLDateTimeController::listZones(const QString& folder, bool takeFiles)
{
    QDir dir(folder);
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (takeFiles)
        filters |= QDir::Files;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile()) {
            if (entry.fileName().compare(QLatin1String("US"), Qt::CaseInsensitive) == 0
                || entry.fileName().compare(QLatin1String("Europe"), Qt::CaseInsensitive) == 0)
                listZones(entry.filePath(), true);
        } else {
            m_zones.append(QStringLiteral("%1/%2").arg(dir.dirName(), entry.fileName()));
        }
    }
    emit zonesChanged();
}

void QMLDateTimeController::readSystemZone()
{
    QString target = QFileInfo(TidewellPaths::localtimeLink()).symLinkTarget();
    m_systemZone = target.remove(TidewellPaths::zoneInfoDir());
}

QMLDateTimeController::Outcome QMLDateTimeController::runCommand(const QStringList& args) const
{
    Outcome outcome;
    GroupProcess process;
    process.start(QStringLiteral("sudo"), args, QIODevice::ReadWrite);
    if (!process.waitForStarted(m_startLimitMs)) {
        qWarning().noquote() << "sudo" << args.join(QLatin1Char(' ')) << "did not start:" << process.errorString();
        return outcome;
    }
    outcome.started = true;
    if (!process.waitForFinished(m_finishLimitMs)) {
        qWarning().noquote() << "sudo" << args.join(QLatin1Char(' ')) << "did not finish in time";
        process.stop();
        return outcome;
    }
    outcome.finished = true;
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

bool QMLDateTimeController::setTime(const QString& year, const QString& month, const QString& day,
                                    const QString& hour, const QString& min, const QString& zone)
{
    const QString clock = month + day + hour + min + year + QStringLiteral(".00");
    qDebug().noquote() << "Setting zone" << zone << "and clock" << clock;

    runCommand({QStringLiteral("rm"), TidewellPaths::localtimeLink()});
    runCommand({QStringLiteral("ln"), QStringLiteral("-sf"), TidewellPaths::zoneInfoDir() + zone,
                TidewellPaths::localtimeLink()});
    const Outcome date = runCommand({QStringLiteral("date"), clock});

    readSystemZone();
    emit datetimeUpdated();

    if (!date.started || !date.finished)
        return false;
    if (!date.standardError.isEmpty())
        qWarning().noquote() << "date:" << date.standardError.trimmed();
    if (!date.exitedNormally || date.exitCode != 0)
        return false;
    return !date.standardError.contains(QLatin1String("invalid"));
}
