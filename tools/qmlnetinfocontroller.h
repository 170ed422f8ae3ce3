#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QMap>
#include <QNetworkReply>
#include <QQuickItem>
#include <QString>
#include <QTimer>

// One row of the interface table: name, MAC address, IPv4 address.
struct INTFC_MAC_IP_STRUCT
{
    QString name;
    QString mac;
    QString ip;
};

// The service pages' network information and reachability tests, and the
// periodic media-feed poll.
//
// getNetInfo() gives a plain-text table of the interfaces (name, MAC, IPv4),
// one row per interface name in ascending name order. The tests return when
// done, letting the caller's events flow meanwhile: testDNS until the
// look-up's answer, testMQTT until the TCP connect (at most 5000 ms); the
// HTTP tests and the poll's fetch until their transfer on a worker thread
// ends, after a transfer time-out of 30000 ms with no progress, or after
// twice the transfer time-out in all; a body is taken up to 4 MiB. A reply
// past either bound is stopped and fails (the answer is then false).
//
// The poll: setDoLumoraCheck() schedules checkLumoraForNewMedia() 1000 ms
// later; each check, when `lumoraEnabled` is "1" and the poll switch is set,
// fetches `lumoraUrl` and hands the address to the video player when the
// reply carries "MRSS" and not "does not exist"; every check schedules the
// next 180000 ms later. There is one chain per controller: a repeated
// setDoLumoraCheck restarts it.
class QMLNetInfoController : public QQuickItem
{
    Q_OBJECT
public:
    explicit QMLNetInfoController(QQuickItem* parent = nullptr);

    Q_INVOKABLE QString getNetInfo();
    Q_INVOKABLE bool testURL(QString url);
    Q_INVOKABLE bool testURLConnect(QString url);
    Q_INVOKABLE bool testDMSStatusPage();
    Q_INVOKABLE void setDoLumoraCheck();
    Q_INVOKABLE void setNoLumoraCheck();
    Q_INVOKABLE bool testDNS(QString hostname);
    Q_INVOKABLE bool testMQTT(QString hostname, int port);

    // The table text for a set of rows (keyed by interface name).
    static QString formatNetInfo(const QMap<QString, INTFC_MAC_IP_STRUCT>& rows);
    // Whether a reply body carries the markers of a good media feed.
    static bool isGoodFeed(const QByteArray& body);

    // Timings: first check, check period, HTTP transfer time-out (ms).
    // Defaults 1000, 180000 and 30000; tests make them shorter.
    static void setTimings(int firstCheckMs, int checkPeriodMs, int transferTimeoutMs);
    static int transferTimeoutMs();
    bool pollSwitch() const { return m_doLumoraCheck; }
    bool checkScheduled() const { return m_pollTimer.isActive(); }
    int checksDone() const { return m_checksDone; }

private slots:
    void checkLumoraForNewMedia();

private:
    struct HttpOutcome
    {
        QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
        bool whole = false; // the whole reply came, within the bounds
        QString errorText;
        QByteArray body; // up to the first zero byte
    };
    static HttpOutcome httpGet(const QString& url, QEventLoop::ProcessEventsFlags flags);
    static void logReply(const HttpOutcome& outcome);
    static bool serverAnswered(QNetworkReply::NetworkError error);
    static void emptyFeedFolder(const QString& folder);

    bool m_doLumoraCheck = false;
    bool m_checking = false;
    int m_checksDone = 0;
    QTimer m_pollTimer;
};
