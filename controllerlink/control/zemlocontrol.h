#pragma once

#include "zemloenums.h"
#include "zemlomessage.h"
#include "zemlorecorder.h"
#include "zemloresultcache.h"
#include "zemlostatus.h"
#include "zemlototalsscheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

class QThread;
class ZemloConfigQml;
class ZemloPublisher;

// The service program's single front of the controller-board link, the
// context property `zemloCon` of the pages.
//
// Owns the controller worker (ZemloThread, in its own thread) and the
// cable-test thread. The pages call the request methods, which queue a
// request at the worker and return at once, and read the newest controller
// data from a cache through the accessors. Every result of the worker comes
// back in zemloNotify, which keeps the cache, tells the pages what changed,
// writes versions, configuration and totals to the controller tables, logs
// state changes and controller errors, publishes the merchandiser status
// to the pour program and sends status snapshots to the connectivity agent.
//
// The work is done by plain parts: the result cache and its differ
// (ZemloResultCache), the recorder to the tables and the message log
// (ZemloRecorder), the totals scheduler (ZemloTotalsScheduler) and the
// merchandiser-status and snapshot computations (ZemloStatus). What goes
// out to the rest of the program (merchandiser status, snapshots, the idle
// timer) and the program's events it hears go through a ZemloPublisher that
// its builder hands in.
//
// Every request of the pages gets a number (the request method's result,
// above 0) and is answered by exactly one requestFinished with that number
// and its own result, also while requests of other pages are outstanding: a
// page takes only the result of its own request. requestComplete answers the
// newest request alone, as before.
//
// What the board reports while it runs (state, status, readings, active
// errors, its clock) reads as missing ("n/a") once the connection is lost,
// until the board gives it again; versions and configuration stay.
//
// Lives in the GUI thread. Its destructor stops and joins both threads.
class ZemloControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    // publisher: not owned, outlives this object; null publishes nothing.
    explicit ZemloControl(ZemloPublisher* publisher, QObject* parent = nullptr);
    ~ZemloControl() override;

    bool isConnected() const;

    // How long the destructor waits for each thread to end.
    int stopTimeoutMs = 10000;

signals:
    void versionsChanged();
    void isConnectedChanged();
    void statusChanged();
    void stateChanged();
    void barrelDataChanged();
    void errorsChanged();
    void freqVoltChanged();
    void compSensorsChanged();
    void configChanged();
    void rtcChanged();
    void merchStatusChanged();
    void requestComplete(bool bSuccess);
    // The end of page request nRequest (a request method's number).
    void requestFinished(int nRequest, bool bSuccess);
    void zemloRequest(SHARED_ZEMLO_MESSAGE);
    void zemloStop();
    void waitingForMerchCable();
    void waitingForUiCable();
    void startingTest();
    void testComplete(bool bMerchResult, bool bUiResult, bool bAborted, bool bTimeout);
    void abortTest();
    void merchStatus(uint status, uint b1, uint b2, uint b3, uint b4);

public slots:
    void zemloNotify(SHARED_ZEMLO_MESSAGE msg);
    void zemloFinished();
    void totalsTimeout();
    void sendMerchStatus();
    void demoMode(bool bEnabled);
    void sendSnapshot();
    void iotConnected(bool bState);

public:
    Q_INVOKABLE QStringList getVersions();
    Q_INVOKABLE QVariantMap getSysStatus();
    Q_INVOKABLE QVariantMap getBarrelStatus(int nBarrelNum);
    Q_INVOKABLE QList<int> getState();
    Q_INVOKABLE QList<int> getBarrelData(int nBarrelNum);
    Q_INVOKABLE QList<int> getErrors();
    Q_INVOKABLE QList<int> getFreqVolt();
    Q_INVOKABLE QList<int> getCompSensors();
    // The request methods return the request's number (see requestFinished).
    Q_INVOKABLE int resetErrors();
    Q_INVOKABLE int setBarrelOn(int nBarrel, bool bOn);
    Q_INVOKABLE int setDefrostOn(int nBarrel, bool bOn);
    Q_INVOKABLE int setSpinOn(int nBarrel, bool bOn);
    Q_INVOKABLE int setPurgeOn(int nBarrel, bool bOn);
    Q_INVOKABLE int setFillOn(int nBarrel, bool bOn);
    Q_INVOKABLE int setBrixOn(int nBarrel, bool bOn);
    Q_INVOKABLE int calMotor(int nBarrel, bool bStart);
    Q_INVOKABLE int requestConfig();
    Q_INVOKABLE bool getConfig(ZemloConfigQml* pConfig);
    Q_INVOKABLE bool setConfig(ZemloConfigQml* pConfig);
    // Forgets every cached result and reads again what the connection
    // read once (versions, clock, configuration, options); the polls bring
    // the rest.
    Q_INVOKABLE void resync();
    Q_INVOKABLE void startCableTest();
    Q_INVOKABLE void abortCableTest();
    // The controller's clock at its last reading; null before the first one.
    Q_INVOKABLE QVariant getRtc();

    // Logs the entries of the cached error log as controller-error messages
    // (each stored once).
    void processErrorLog();

private:
    static SHARED_ZEMLO_MESSAGE newRequest(ZEMLO_COMMAND_ENUM command);
    // Sends a request of the pages; its number.
    int pageRequest(const SHARED_ZEMLO_MESSAGE& request);
    int setBarrelFunction(ZEMLO_COMMAND_ENUM command, int nBarrel, bool bOn);
    void connectionLost();
    void emitChange(ZemloResultCache::Change change);
    void followUp(const ZEMLO_MESSAGE_STRUCT& result);
    void requestTotal(int total);
    void merchFollowUp(const ZEMLO_MESSAGE_STRUCT& result);
    void requestEnhancedStatus();
    void stopThreads();

    ZemloPublisher* m_publisher;
    QThread* m_workerThread;
    QThread* m_testThread;
    ZEMLO_COMMAND_ENUM m_pendingUiCommand = ZCE_NONE;
    // The identity of that request: only its own result answers it.
    quint64 m_pendingUiRequest = 0;
    // Every page request not yet answered: its identity and its number.
    QHash<quint64, int> m_pageRequests;
    int m_lastPageRequest = 0;
    bool m_merchRequestPending = false;
    int m_systemType = 0;
    ZemloResultCache m_results;
    ZemloRecorder m_recorder;
    ZemloTotalsScheduler m_totals;
    QTimer m_snapshotTimer;
    int m_snapshotInterval = 0;
    bool m_demo = false;

    // Result handling state.
    bool m_firstRun = true;
    int m_limitedAttempts = 0;
};
