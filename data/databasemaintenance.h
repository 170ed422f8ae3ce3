#pragma once

#include <QObject>

// Keeps the short system-message table and the pour statistics from growing
// without bound: each is trimmed once at start and then every hour, and the
// trim is noted as a message. Created once by the service program.
class DatabaseMaintenance : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseMaintenance(QObject* parent = nullptr);

    // One trim each; afterwards the trim's hourly timer is (re)started.
    void cleanMarketingData();
    void cleanMessages();

    void startMarketingDataMaintenance();
    void startMessagesMaintenance();
    void stopMarketingDataMaintenance();
    void stopMessagesMaintenance();

    // Rows the message table keeps after a trim.
    static constexpr int messagesKept = 500;
    // The statistics are trimmed when their count exceeds this ...
    static constexpr int statisticsLimit = 999999;
    // ... down to this many rows.
    static constexpr int statisticsKept = 1000000;
    static constexpr qint64 periodMs = 3600000;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void startCustomTimer(int& timerId, qint64 intervalMs);
    void killCustomTimer(int& timerId);

    // The hour rows of the pour statistics.
    static int statisticsEntries();
    static bool cleanStatisticsEntries(int count);

    int marketingTimerId = -1;
    int messagesTimerId = -1;
};
