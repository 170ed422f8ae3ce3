#pragma once

#include <QObject>

// The worker that stands for the hardware manager inside the pour program:
// it lives in a thread of its own (on the valve-board model only) and makes
// the blocking calls of Event there, so the GUI thread never waits for the
// manager. Its work arrives as queued signals of EventSignaler; the pour
// details themselves come from the PourQueue.
class Valvekeep : public QObject
{
    Q_OBJECT
public:
    // Build in the GUI thread, then move to the worker thread: the
    // connections made here are automatic, so the slots run in the worker's
    // thread once it is moved.
    explicit Valvekeep(QObject* parent = nullptr);

    // How long after start-up the availability of the boards is asked.
    static constexpr int availabilityDelayMs = 2000;

public slots:
    // The arguments are not used: the request to carry out is the next one
    // of the queue (which may already be taken, then nothing happens).
    void startPour(uint valves, uint num);
    void mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    void checkPortAvailability();
};
