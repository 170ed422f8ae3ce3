#include "tempcontroller.h"

#include "systemmessage.h"
#include "tidewellpaths.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QVector>

namespace {

// sysfs sensor files hold a few digits; anything longer is not one.
const qint64 kMaxFileBytes = 64;

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

TempController::TempController(QQuickItem* parent)
    : QQuickItem(parent)
{
}

bool TempController::readCelsius(const QString& path, double* celsius)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray text = file.read(kMaxFileBytes);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    bool ok = false;
    const double value = QString::fromLatin1(text).trimmed().toDouble(&ok);
    *celsius = ok ? value / 1000.0 : 0.0;
    return true;
}

void TempController::logMessage(int type, const QString& text)
{
    SystemMessage::Message message;
    message.service = SystemMessage::ServicePourdeck;
    message.type = type;
    message.text = text;
    message.time = QDateTime::currentDateTime();
    // Called on the GUI thread: the row is written by the store worker, so
    // a locked database never holds the screen.
    SystemMessage::Status::post(message);
}

int TempController::getCurrentTemp()
{
    double system = 0;
    if (!readCelsius(TidewellPaths::systemTemperatureFile(), &system))
        return 0;

    // A core counts when both its files were read and its critical
    // temperature is a positive number: a limit that does not parse would
    // otherwise read as 0 and raise a lasting false overheating alarm.
    struct Core
    {
        double critical;
        double current;
    };
    QVector<Core> cores;
    for (int j = 0; j < maxCores; ++j) {
        double critical = 0, current = 0;
        if (!readCelsius(TidewellPaths::coreTemperatureFile(j, "crit"), &critical))
            continue;
        if (!readCelsius(TidewellPaths::coreTemperatureFile(j, "input"), &current))
            continue;
        if (!(critical > 0))
            continue;
        cores.append({critical, current});
    }

    int result = 0;
    if (system >= systemHot) {
        result = 1;
        if (!m_systemHot) {
            m_systemHot = true;
            logMessage(SystemMessage::TypeWarning, QStringLiteral("System Hot [%1]").arg(number(system)));
        }
    } else {
        m_systemHot = false;
    }
    if (system >= systemOverheating) {
        result = 2;
        if (!m_systemOverheating) {
            m_systemOverheating = true;
            logMessage(SystemMessage::TypeCritical,
                       QStringLiteral("System Overheating [%1]").arg(number(system)));
        }
    } else {
        m_systemOverheating = false;
    }

    // Cores are numbered by their position among the cores that count.
    for (int n = 0; n < cores.size(); ++n) {
        const Core& core = cores[n];
        if (core.current >= core.critical - coreHotMargin) {
            result = qMax(result, 1);
            if (!m_coreHot[n]) {
                m_coreHot[n] = true;
                logMessage(SystemMessage::TypeWarning,
                           QStringLiteral("CPU %1 Hot [%2]").arg(n).arg(number(core.current)));
            }
        } else {
            m_coreHot[n] = false;
        }
        if (core.current >= core.critical - coreOverheatingMargin) {
            result = 2;
            if (!m_coreOverheating[n]) {
                m_coreOverheating[n] = true;
                logMessage(SystemMessage::TypeWarning,
                           QStringLiteral("CPU %1 Overheating [%2]").arg(n).arg(number(core.current)));
            }
        } else {
            m_coreOverheating[n] = false;
        }
    }
    return result;
}
