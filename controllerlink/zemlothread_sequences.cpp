// The barrel functions and other multi-step requests: each becomes a
// sequence of requests (zemlokeysequences.h) that the sequence runner hands
// the worker one step at a time, ahead of the polls once the state machine
// gives it the turn.
#include "zemlothread.h"

#include "zemlokeysequences.h"

#include <QDebug>

namespace {

// Prints the text without the quotes qDebug would otherwise add around a QString.
void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

} // namespace

// Accepts barrel indices from 0 to m_numBarrels - 1. With 4 barrels, index 4 or -1 is refused and
// logged with the command name and the count, and callers then return false without starting
// anything.
bool ZemloThread::validBarrel(const SHARED_ZEMLO_MESSAGE& pMesg) const
{
    if (pMesg->nBarrel >= 0 && pMesg->nBarrel < m_numBarrels)
        return true;
    logLine(QStringLiteral("ZemloThread %1: no barrel %2 (%3 barrels)")
                .arg(commandToString(pMesg->eCommand))
                .arg(pMesg->nBarrel)
                .arg(m_numBarrels));
    return false;
}

// Records the command and the request as pending before handing the steps to the runner, so
// checkCalibration can tell which multi-step request is in progress. A later call replaces both
// the pending command and the pending request.
void ZemloThread::startSequence(const SHARED_ZEMLO_MESSAGE& pMesg, QVector<SHARED_ZEMLO_MESSAGE>& seq)
{
    m_pendingSequence = pMesg->eCommand;
    m_pendingRequest = pMesg;
    m_runner.setSequence(seq, pMesg->eCommand);
}

// Fails without touching the runner when the barrel index is out of range, or when
// ZemloKeySequences::barrelFunction has no screen and key for this command and on/off value.
bool ZemloThread::barrelKeySequence(const SHARED_ZEMLO_MESSAGE& pMesg)
{
    if (!validBarrel(pMesg))
        return false;
    ZemloEnums::ZEMLO_SCREEN_ENUM screen;
    ZemloEnums::ZEMLO_KEY_ENUM key;
    if (!ZemloKeySequences::barrelFunction(pMesg->eCommand, pMesg->bOn, &screen, &key))
        return false;
    QVector<SHARED_ZEMLO_MESSAGE> seq = ZemloKeySequences::barrelKeys(screen, pMesg->nBarrel, key);
    startSequence(pMesg, seq);
    return true;
}

// The length of the sequence follows the number of errors in the last read: with three errors
// held, the steps come from resetErrors(3).
bool ZemloThread::resetErrors(SHARED_ZEMLO_MESSAGE pMesg)
{
    const int n = m_lastErrors.size();
    logLine(QStringLiteral("ZemloThread::resetErrors: %1").arg(n));
    QVector<SHARED_ZEMLO_MESSAGE> seq = ZemloKeySequences::resetErrors(n);
    startSequence(pMesg, seq);
    return true;
}

// The six setters all go through barrelKeySequence; the command carried in the message chooses the
// keys, not which setter was called.
bool ZemloThread::setBarrelOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

bool ZemloThread::setDefrostOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

bool ZemloThread::setSpinOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

bool ZemloThread::setPurgeOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

bool ZemloThread::setFillOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

bool ZemloThread::setBrixOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg);
}

// Only the "on" request is accepted. The barrel is added to m_calibratingBarrels only after its
// key sequence was installed, and asking again adds the same barrel a second time.
bool ZemloThread::calMotor(SHARED_ZEMLO_MESSAGE pMesg)
{
    logLine(QStringLiteral("ZemloThread::calMotor %1").arg(pMesg->nBarrel));
    if (!pMesg->bOn) {
        logLine(QStringLiteral("Motor calibration \"off\" not supported!"));
        return false;
    }
    if (!barrelKeySequence(pMesg))
        return false;
    m_calibratingBarrels.append(pMesg->nBarrel);
    return true;
}

bool ZemloThread::getAllConfig(SHARED_ZEMLO_MESSAGE pMesg)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq = ZemloKeySequences::allConfig();
    startSequence(pMesg, seq);
    return true;
}

bool ZemloThread::getEnhStatus(SHARED_ZEMLO_MESSAGE pMesg)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq = ZemloKeySequences::enhancedStatus();
    startSequence(pMesg, seq);
    return true;
}

// Walks the list backwards so that removeAt does not skip the next entry. Indices outside the
// state's barrel list are dropped. A spinning barrel is relabelled as motor calibration in both
// its own and the system state. A barrel that is not spinning stays listed only while the
// calibration sequence is still pending, so a barrel whose calibration keys have not yet run is
// kept.
void ZemloThread::checkCalibration(ZEMLO_STATE_CLASS& state)
{
    logLine(QStringLiteral("Check cal state..."));
    for (int i = m_calibratingBarrels.size() - 1; i >= 0; --i) {
        const int barrel = m_calibratingBarrels.at(i);
        if (barrel < 0 || barrel >= state.barrelState.size()) {
            m_calibratingBarrels.removeAt(i);
            continue;
        }
        if (state.barrelState.at(barrel) == ZemloEnums::ZBS_SPIN) {
            logLine(QStringLiteral("Barrel %1 spinning").arg(barrel));
            state.barrelState[barrel] = ZemloEnums::ZBS_MOTOR_CAL;
            state.sysState = ZemloEnums::ZSS_MOTOR_CAL;
        } else {
            logLine(QStringLiteral("Barrel %1 not spinning").arg(barrel));
            if (m_pendingSequence != ZCE_CAL_MOTOR)
                m_calibratingBarrels.removeAt(i);
        }
    }
}
