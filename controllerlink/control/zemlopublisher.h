#pragma once

#include <QObject>
#include <QString>

// What the controller API (ZemloControl) sends out to the rest of the
// service program, and the program's events it listens to. The service
// program's main hands in the one wired to its bus endpoint
// (ZemloEventPublisher); a test hands in a stand-in that records.
//
// Used from the GUI thread only.
class ZemloPublisher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZemloPublisher() override = default;

    // The merchandiser status for the pour program (the bus signal
    // zemloState); negative codes travel as their two's-complement value.
    virtual void publishMerchStatus(uint status, uint b1, uint b2, uint b3, uint b4) = 0;
    // Whether a status snapshot has a reader now.
    virtual bool snapshotReady() = 0;
    // One status snapshot document.
    virtual void sendSnapshot(const QString& text) = 0;
    // A barrel dispenses product: the machine is in use.
    virtual void restartIdleTimer() = 0;

signals:
    // The pour program has started and wants the merchandiser status.
    void mainIsRunning();
    void demoMode(bool bEnabled);
    void iotConnected(bool bState);
};
