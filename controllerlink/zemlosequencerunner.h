#pragma once

#include "zemlomessage.h"

#include <QObject>
#include <QTimer>
#include <QVector>

// Runs one multi-step request of the controller worker at a time: it owns the
// steps (ZemloKeySequences builds them), hands the worker the next request
// when asked, waits the pauses between steps itself and reports the end.
//
// The worker installs a sequence (setSequence); the state machine gives it
// the turn ahead of the polls (begin); the worker then takes each step with
// next(), runs it like any request and hands its result back (stepResult).
// A step of command ZCE_NONE is a pause of the no-op interval (dictionary key
// zemloSeqNoOp, default 1000 ms; negative: the pause lasts until the next
// sequence). A failed step ends the sequence; the state machine then
// abandons it (reported failed) and reconnects.
//
// Lives in the worker's thread with the worker and its state machine.
class ZemloSequenceRunner : public QObject
{
    Q_OBJECT
public:
    explicit ZemloSequenceRunner(QObject* parent = nullptr);

    // Installs a sequence, reported at its end with sequenceComplete(.., id);
    // a sequence still installed is reported failed first. Emits newSequence,
    // also for an empty one (which is never reported).
    void setSequence(const QVector<SHARED_ZEMLO_MESSAGE>& seq, int nSeqId);
    bool hasSequence() const { return !m_steps.isEmpty(); }
    // The installed sequence may run now: its first step becomes ready (or
    // its first pause starts).
    void begin();
    // Whether next() has a request.
    bool hasStep() const { return m_phase == Phase::Ready; }
    // The next request of the running sequence (a record of its own), or
    // null: none installed, no turn yet, in a pause, or a step still out.
    SHARED_ZEMLO_MESSAGE next();
    // The result of a request; false when it is not the step out (then
    // nothing happens). A success goes on with the sequence (and may end it:
    // sequenceComplete(true), finished), a failure emits stepFailed.
    bool stepResult(const SHARED_ZEMLO_MESSAGE& pMesg);
    // Drops the installed sequence, reported failed; nothing when none.
    void abandon();

    int noOpInterval() const { return m_noOpInterval; }

signals:
    void sequenceComplete(bool bSuccess, int nSeqId);
    void newSequence();
    // next() has a request now.
    void ready();
    // The running sequence has ended with success.
    void finished();
    // A step of the running sequence failed.
    void stepFailed();

private:
    enum class Phase { Idle, Ready, Out, Pause, Failed };
    void advance();
    void clear();
    void pauseDone();

    int m_noOpInterval = 1000;
    QVector<SHARED_ZEMLO_MESSAGE> m_steps;
    int m_index = 0;
    int m_id = 0;
    Phase m_phase = Phase::Idle;
    quint64 m_outId = 0;      // identity of the step out
    QTimer m_pause;
};
