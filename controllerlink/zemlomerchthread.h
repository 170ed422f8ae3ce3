#pragma once

#include "peerlog.h"
#include "quencocomport.h"
#include "zemloenums.h"
#include "zemlorecords.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <atomic>

class SystemMessagesExt;
class TableDictionary;

// The merchandiser display, played on the controller's merchandiser port.
//
// The controller (0x0140) polls the display (0x01C0) with 0xF7, 0xFF and the
// status poll 0x23, which carries the merchandiser status: one system state
// and four barrel states. This object finds the port on which the controller
// polls, answers every poll and passes each change of the status on. When the
// controller falls silent for a supervision period it searches again; while
// the search finds nothing it reports a communication error (MSS_COMM_ERROR
// with four MBS_BRL_ERROR barrels) and retries after a longer wait.
//
// Lives in a QThread of its own (started by the controller worker); run() is
// connected to the thread's started signal and makes the first search, the
// thread's event loop carries everything after it.
class ZemloMerchThread : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDisplayAddress = QCA_MERCHANDISER;
    static constexpr quint16 kControllerAddress = QCA_CONTROLLER;
    // Default waits, in milliseconds.
    static constexpr int kProbeWaitMs = 1000;        // for a first poll on the probed ports
    static constexpr int kSupervisionMs = 5000;      // a period without a poll starts a search
    static constexpr int kRetryMs = 30000;           // after a failed search
    static constexpr int kUnexpectedLogMs = 60000;   // one line per unknown poll code and period

    explicit ZemloMerchThread(QObject* parent = nullptr);
    ~ZemloMerchThread() override;

    // Meta-type MERCH_STATUS_CLASS for the queued signals; called once at start-up.
    static void registerTypes();

    // The waits; set before the thread starts.
    void setProbeWait(int ms) { m_probeWaitMs = ms; }
    void setSupervisionPeriod(int ms) { m_supervisionMs = ms; }
    void setRetryWait(int ms) { m_retryMs = ms; }
    void setUnexpectedLogInterval(int ms) { m_unexpected.setInterval(ms); }

signals:
    void merchandiserRunning(QString strPort);
    void merchandiserDisconnected();
    void merchandiserState(MERCH_STATUS_CLASS sMerchStatus);
    void finished();

public slots:
    void run();
    void findMerchPort();
    QuencoComPort* openPort(QString port, bool bLog);
    void rxDataReady(QByteArray qbyaData, QString strPort, int nTxAddress);
    void timeout();
    void comError(QUENCO_PORT_ERROR_ENUM eError, QString strPort);
    void stop();
    // A port the search leaves alone (the controller's UI port). May be
    // called from any thread.
    void excludePort(const QString& port);

private:
    // The extended system message SM_ID_ZEMLO_ER_SYSTEM_COMM_485 of the link:
    // active (no port found, empty text) or an event (found, with the port
    // name), which resolves an active one.
    void logLinkMessage(bool bActive, const QString& strText);
    bool isExcluded(const QString& port) const;
    // Runs the wait loop for a probe; false when the thread is being
    // stopped and the search must end at once.
    bool waitForPoll();
    void answer(const QByteArray& poll);
    void readStatus(const QByteArray& poll);
    void logUnexpected(const QByteArray& poll);

    QuencoComPort* m_port = nullptr;     // in use; null while searching
    QUENCO_PORT_SET_CLASS m_portSettings;
    QString m_foundPort;                 // where a controller frame arrived during the search
    QSet<QString> m_excluded;
    mutable QMutex m_excludedMutex;
    QEventLoop m_waitLoop;
    QTimer m_timer;                      // probe wait, supervision and retry
    bool m_lost = false;
    bool m_supervising = false;
    bool m_frameSeen = false;
    int m_lastSysStatus = ZemloEnums::MSS_UNKNOWN;
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> m_lastBarrelStatus;
    // Made in run(), in this object's thread, whose database connection they use.
    TableDictionary* m_dictionary = nullptr;
    SystemMessagesExt* m_messages = nullptr;
    bool m_stopping = false;

    int m_probeWaitMs = kProbeWaitMs;
    int m_supervisionMs = kSupervisionMs;
    int m_retryMs = kRetryMs;

    // Unknown polls: one line per poll and interval, counting them.
    PeerLog m_unexpected{kUnexpectedLogMs};

    // Whether the search logs and writes its system message: cleared by a
    // failed search, set by a successful one, so that repeated failures stay
    // quiet until the link has worked again.
    static std::atomic<bool> s_log;
};
