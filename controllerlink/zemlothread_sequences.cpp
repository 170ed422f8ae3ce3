// The barrel functions and other multi-step requests: each becomes a
// sequence of requests that drives the controller's own menu (redraw, select
// a screen, step down to the barrel, press a key, read the state back),
// which the state machine sends one step at a time ahead of the polls.
#include "zemlothread.h"

#include <QDebug>

namespace {

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

SHARED_ZEMLO_MESSAGE step(ZEMLO_COMMAND_ENUM command)
{
    return ZEMLO_MESSAGE_STRUCT::create(command);
}

SHARED_ZEMLO_MESSAGE keyStep(ZemloEnums::ZEMLO_KEY_ENUM key)
{
    SHARED_ZEMLO_MESSAGE m = step(ZCE_PRESS_KEY);
    m->eKey = key;
    return m;
}

} // namespace

SHARED_ZEMLO_MESSAGE ZemloThread::addScreenToSequence(QVector<SHARED_ZEMLO_MESSAGE>& seq,
                                                     ZemloEnums::ZEMLO_SCREEN_ENUM eScreen)
{
    const SHARED_ZEMLO_MESSAGE pause = step(ZCE_NONE);
    SHARED_ZEMLO_MESSAGE screen = step(ZCE_SET_SCREEN);
    screen->eScreen = eScreen;
    seq << step(ZCE_REFRESH_SCREEN) << pause << screen << pause << pause;
    return pause;
}

void ZemloThread::barrelSelectSequence(QVector<SHARED_ZEMLO_MESSAGE>& seq, int nBarrel, SHARED_ZEMLO_MESSAGE pause)
{
    if (nBarrel < 1)
        return;
    const SHARED_ZEMLO_MESSAGE down = keyStep(ZemloEnums::ZKE_DOWN);
    for (int i = 0; i < nBarrel; ++i)
        seq << down << pause << pause;
}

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

void ZemloThread::startSequence(const SHARED_ZEMLO_MESSAGE& pMesg, QVector<SHARED_ZEMLO_MESSAGE>& seq)
{
    m_pendingSequence = pMesg->eCommand;
    m_pendingRequest = pMesg;
    m_fsm.setSequence(seq, pMesg->eCommand);
}

bool ZemloThread::barrelKeySequence(const SHARED_ZEMLO_MESSAGE& pMesg, ZemloEnums::ZEMLO_SCREEN_ENUM eScreen,
                                    ZemloEnums::ZEMLO_KEY_ENUM eKey)
{
    if (!validBarrel(pMesg))
        return false;
    QVector<SHARED_ZEMLO_MESSAGE> seq;
    const SHARED_ZEMLO_MESSAGE pause = addScreenToSequence(seq, eScreen);
    barrelSelectSequence(seq, pMesg->nBarrel, pause);
    seq << keyStep(eKey) << pause << step(ZCE_GET_STATE);
    startSequence(pMesg, seq);
    return true;
}

bool ZemloThread::resetErrors(SHARED_ZEMLO_MESSAGE pMesg)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq;
    const SHARED_ZEMLO_MESSAGE pause = addScreenToSequence(seq, ZemloEnums::ZSE_ERROR_STATUS);
    const int n = m_lastErrors.size();
    logLine(QStringLiteral("ZemloThread::resetErrors: %1").arg(n));
    for (int i = 0; i < n; ++i) {
        seq << keyStep(ZemloEnums::ZKE_KEY3);
        if (i + 1 < n)
            seq << pause << pause << pause;
    }
    seq << step(ZCE_GET_STATE);
    startSequence(pMesg, seq);
    return true;
}

bool ZemloThread::setBarrelOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BARREL_STATUS,
                             pMesg->bOn ? ZemloEnums::ZKE_KEY3 : ZemloEnums::ZKE_KEY2);
}

bool ZemloThread::setDefrostOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BARREL_STATUS, ZemloEnums::ZKE_KEY4);
}

bool ZemloThread::setSpinOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BARREL_MAINTENANCE, ZemloEnums::ZKE_KEY4);
}

bool ZemloThread::setPurgeOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BARREL_MAINTENANCE, ZemloEnums::ZKE_KEY2);
}

bool ZemloThread::setFillOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BARREL_MAINTENANCE, ZemloEnums::ZKE_KEY3);
}

bool ZemloThread::setBrixOn(SHARED_ZEMLO_MESSAGE pMesg)
{
    return barrelKeySequence(pMesg, ZemloEnums::ZSE_BRIX,
                             pMesg->bOn ? ZemloEnums::ZKE_KEY2 : ZemloEnums::ZKE_KEY3);
}

bool ZemloThread::calMotor(SHARED_ZEMLO_MESSAGE pMesg)
{
    logLine(QStringLiteral("ZemloThread::calMotor %1").arg(pMesg->nBarrel));
    if (!pMesg->bOn) {
        logLine(QStringLiteral("Motor calibration \"off\" not supported!"));
        return false;
    }
    if (!barrelKeySequence(pMesg, ZemloEnums::ZSE_MOTOR_SETUP, ZemloEnums::ZKE_KEY3))
        return false;
    m_calibratingBarrels.append(pMesg->nBarrel);
    return true;
}

bool ZemloThread::getAllConfig(SHARED_ZEMLO_MESSAGE pMesg)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq{step(ZCE_GET_CONFIG), step(ZCE_GET_OPTION)};
    startSequence(pMesg, seq);
    return true;
}

bool ZemloThread::getEnhStatus(SHARED_ZEMLO_MESSAGE pMesg)
{
    QVector<SHARED_ZEMLO_MESSAGE> seq{step(ZCE_GET_STATE), step(ZCE_GET_STATUS), step(ZCE_GET_ERRORS)};
    startSequence(pMesg, seq);
    return true;
}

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
