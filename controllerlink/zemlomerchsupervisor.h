#pragma once

#include "zemloenums.h"
#include "zemlorecords.h"

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class QThread;

// The controller worker's watch over the merchandiser link: starts the link
// (a ZemloMerchThread unless the factory says otherwise) in a thread of its
// own and waits for it to claim its port, keeps what the link reports, and
// derives the merchandiser status that the worker hands to the controller
// API; ends the link's thread when the worker ends.
//
// Lives in the worker's thread, owned by the worker (ZemloThread), whose
// slots of the same names forward here.
class ZemloMerchSupervisor : public QObject
{
    Q_OBJECT
public:
    // The link: a QObject with the signals merchandiserRunning(QString),
    // merchandiserDisconnected(), merchandiserState(MERCH_STATUS_CLASS),
    // finished() and the slots run() and excludePort(QString), built without
    // parent. An empty factory or a null link: no merchandiser link.
    using Factory = std::function<QObject*()>;

    // A merchandiser status as derived for the controller API.
    struct Status
    {
        int sys = ZemloEnums::MSS_UNKNOWN;
        QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels;
    };
    // What the controller API is told, from what the link last reported: on
    // the gateway always running with four cooling barrels; a communication
    // error while the controller is away or, on other types, while no
    // merchandiser port is known.
    static Status derive(const Status& reported, bool controllerConnected, bool gateway, bool merchPortKnown);

    explicit ZemloMerchSupervisor(QObject* parent = nullptr);
    ~ZemloMerchSupervisor() override;

    void setFactory(Factory factory) { m_factory = std::move(factory); }
    void setStartWait(int ms) { m_startWaitMs = ms; }
    void setQuitWait(int ms) { m_quitWaitMs = ms; }

    // Starts the link and waits, at most the start wait, for its port (or
    // its first search's failure). uiPort: the controller's port of the last
    // connection, never the merchandiser's. No wait when stopping says so.
    // False when the wait was ended by the thread being told to quit.
    bool start(const QString& uiPort, const std::function<bool()>& stopping);
    // Ends the link's thread (bounded; a thread that will not end is left
    // running and logged).
    void end();
    // Ends the start wait at once (the worker stops).
    void exitWait() { m_waitLoop.exit(0); }

    // The link's port; empty until it reports one.
    const QString& port() const { return m_port; }
    // Derives the status afresh; logs a change. The result is current().
    void update(bool controllerConnected, bool gateway);
    const Status& current() const { return m_status; }

signals:
    // The link claimed this port: the controller's search leaves it alone.
    void portKnown(QString strPort);
    // The link reported a status: derive it afresh.
    void stateReported();
    // To the link: the controller answers on this port.
    void uiPortInUse(QString strPort);

public slots:
    void merchandiserRunning(QString strPort);
    void merchandiserDisconnected();
    void merchandiserState(MERCH_STATUS_CLASS sMerchStatus);
    void merchTimeout();

private:
    Factory m_factory;
    int m_startWaitMs = 10000;
    int m_quitWaitMs = 2000;
    QEventLoop m_waitLoop;
    bool m_waiting = false;
    QThread* m_thread = nullptr; // owned; left running (leaked) if it will not end
    QString m_port;
    Status m_reported;
    Status m_status;
};
