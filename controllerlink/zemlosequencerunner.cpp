/*
 * Runs a list of request records one step at a time. advance emits ready, the worker takes the
 * step with next and hands its result to stepResult, which matches it by request number. Steps
 * with ZCE_NONE are pauses timed by m_pause. The end of the list emits sequenceComplete(true) and
 * finished; a failed step stops the run in Failed; a new list abandons the old one with
 * sequenceComplete(false).
 */
#include "zemlosequencerunner.h"

#include "tabledictionary.h"

#include <QDebug>

ZemloSequenceRunner::ZemloSequenceRunner(QObject* parent)
    : QObject(parent)
    , m_pause(this)
{
    // Pause length in ms, 1000 by default. A negative value starts no timer, so a pause step stays
    // in Pause until the sequence is cleared.
    m_noOpInterval = TableDictionary::getDictionaryValue(QStringLiteral("zemloSeqNoOp"), 1000);
    m_pause.setSingleShot(true);
    // The pauses of a key sequence add up; keep each to its length.
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &ZemloSequenceRunner::pauseDone);
}

void ZemloSequenceRunner::setSequence(const QVector<SHARED_ZEMLO_MESSAGE>& seq, int nSeqId)
{
    // A running sequence hands its turn to the new one.
    const bool running = m_phase != Phase::Idle && m_phase != Phase::Failed;
    if (!m_steps.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ZemloThreadFSM::setSequence new %1, terminate %2").arg(nSeqId).arg(m_id);
        abandon();
    }
    m_steps = seq;
    m_id = nSeqId;
    m_index = 0;
    emit newSequence();
    // When nothing was running, the new list waits for begin.
    if (!running)
        return;
    if (m_steps.isEmpty())
        emit finished(); // the turn goes back to the polls
    else
        begin();
}

void ZemloSequenceRunner::begin()
{
    // begin is ignored while a step is out or a pause runs.
    if (m_steps.isEmpty() || (m_phase != Phase::Idle && m_phase != Phase::Failed))
        return;
    advance();
}

void ZemloSequenceRunner::advance()
{
    if (m_index >= m_steps.size()) {
        // The number is kept before clear resets the state.
        const int id = m_id;
        clear();
        emit sequenceComplete(true, id);
        emit finished();
        return;
    }
    if (m_steps.at(m_index)->eCommand == ZCE_NONE) {
        m_phase = Phase::Pause;
        if (m_noOpInterval >= 0)
            m_pause.start(m_noOpInterval);
        return;
    }
    m_phase = Phase::Ready;
    emit ready();
}

void ZemloSequenceRunner::pauseDone()
{
    if (m_phase != Phase::Pause)
        return;
    ++m_index;
    advance();
}

SHARED_ZEMLO_MESSAGE ZemloSequenceRunner::next()
{
    if (m_phase != Phase::Ready)
        return SHARED_ZEMLO_MESSAGE();
    // Every step goes out as a record of its own.
    const SHARED_ZEMLO_MESSAGE step = m_steps.at(m_index++)->requestCopy();
    m_phase = Phase::Out;
    m_outId = step->nRequestId;
    return step;
}

bool ZemloSequenceRunner::stepResult(const SHARED_ZEMLO_MESSAGE& pMesg)
{
    // Results from an abandoned run or a stale step do not match and return false.
    if (!pMesg || m_phase != Phase::Out || pMesg->nRequestId != m_outId)
        return false;
    m_outId = 0;
    // m_index already points past the failed step, so a later begin resumes with the step after
    // it.
    if (!pMesg->bSuccess) {
        m_phase = Phase::Failed;
        emit stepFailed();
        return true;
    }
    advance();
    return true;
}

void ZemloSequenceRunner::abandon()
{
    if (m_steps.isEmpty())
        return;
    const int id = m_id;
    clear();
    emit sequenceComplete(false, id);
}

void ZemloSequenceRunner::clear()
{
    m_pause.stop();
    m_steps.clear();
    m_index = 0;
    m_phase = Phase::Idle;
    m_outId = 0;
}
