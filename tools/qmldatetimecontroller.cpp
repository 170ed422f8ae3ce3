/*
 * Lists the offered time zones and the current zone, taken from the zone directory and the
 * localtime link, and sets zone and clock by running three sudo commands in turn. setTime() queues
 * the commands in m_steps. runNextStep() starts one CommandRun at a time and starts the next from
 * that run's ended handler, so m_run is non-null, and busy() true, from the first start until
 * finish(). finish() rereads the system zone and reports the result.
 */
#include "qmldatetimecontroller.h"

#include "scriptlauncher.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QMLDateTimeController::QMLDateTimeController(QQuickItem* parent) : QQuickItem(parent)
{
    readSystemZone();
    // At the top level only folders are examined; files directly in the zone directory are
    // skipped.
    listZones(TidewellPaths::zoneInfoDir(), false);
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
            // Only folders named Europe or US are entered, at any level; all others are skipped.
            if (entry.fileName().compare(QLatin1String("US"), Qt::CaseInsensitive) == 0
                || entry.fileName().compare(QLatin1String("Europe"), Qt::CaseInsensitive) == 0)
                listZones(entry.filePath(), true);
        } else {
            m_zones.append(QStringLiteral("%1/%2").arg(dir.dirName(), entry.fileName()));
        }
    }
    // Emitted once per pass, nested passes included.
    emit zonesChanged();
}

void QMLDateTimeController::readSystemZone()
{
    QString target = QFileInfo(TidewellPaths::localtimeLink()).symLinkTarget();
    // remove() strips the zone-directory prefix, leaving a name in the same form as the listed
    // zones. A path that is not a link gives an empty target and so an empty zone.
    m_systemZone = target.remove(TidewellPaths::zoneInfoDir());
}

bool QMLDateTimeController::setTime(const QString& year, const QString& month, const QString& day,
                                    const QString& hour, const QString& min, const QString& zone)
{
    if (m_run)
        return false;
    // The fields are joined without checks in the order date expects, MMDDhhmmYYYY.00, so the
    // caller must supply them zero-padded.
    const QString clock = month + day + hour + min + year + QStringLiteral(".00");
    qDebug().noquote() << "Setting zone" << zone << "and clock" << clock;
    m_steps = {{QStringLiteral("rm"), TidewellPaths::localtimeLink()},
               {QStringLiteral("ln"), QStringLiteral("-sf"), TidewellPaths::zoneInfoDir() + zone,
                TidewellPaths::localtimeLink()},
               {QStringLiteral("date"), clock}};
    runNextStep();
    emit busyChanged();
    return true;
}

void QMLDateTimeController::runNextStep()
{
    const QStringList args = m_steps.takeFirst();
    m_run = new CommandRun(QStringLiteral("sudo"), args, m_commandLimitMs, this);
    connect(m_run, &CommandRun::ended, this, [this] {
        CommandRun* run = m_run;
        // deleteLater() defers the deletion to the event loop, so the run's outcome and output can
        // still be read below.
        run->deleteLater();
        const CommandOutcome outcome = run->outcome();
        const QString command = QStringLiteral("sudo ") + run->arguments().join(QLatin1Char(' '));
        if (outcome.ending == CommandOutcome::NotStarted)
            qWarning().noquote() << command << "did not start";
        else if (outcome.ending == CommandOutcome::TimedOut)
            qWarning().noquote() << command << "did not finish in time";
        // A failed rm or ln is only logged; the next step starts anyway.
        if (!m_steps.isEmpty()) {
            runNextStep();
            return;
        }
        // The last step: the date command.
        const QString standardError = QString::fromLocal8Bit(run->standardError());
        if (!standardError.isEmpty())
            qWarning().noquote() << "date:" << standardError.trimmed();
        // Success also requires that date's error output does not contain "invalid".
        finish(outcome.succeeded() && !standardError.contains(QLatin1String("invalid")));
    });
    m_run->start();
}

void QMLDateTimeController::finish(bool succeeded)
{
    // Cleared before busyChanged, so busy() already reads false in its handlers.
    m_run = nullptr;
    readSystemZone();
    emit datetimeUpdated();
    emit busyChanged();
    emit timeSet(succeeded);
}
