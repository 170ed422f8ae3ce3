#pragma once

#include "zemlopublisher.h"

// The controller API's publisher of the service program: the merchandiser
// status and the snapshots go out through the bus endpoint (Event), whose
// mainIsRunning, demoMode and iotConnected come in; dispensing restarts the
// idle timer. Built by the service program's main.
class ZemloEventPublisher : public ZemloPublisher
{
    Q_OBJECT
public:
    explicit ZemloEventPublisher(QObject* parent = nullptr);

    void publishMerchStatus(uint status, uint b1, uint b2, uint b3, uint b4) override;
    bool snapshotReady() override;
    void sendSnapshot(const QString& text) override;
    void restartIdleTimer() override;
};
