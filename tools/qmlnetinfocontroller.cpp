#include "qmlnetinfocontroller.h"

#include "event.h"
#include "tabledictionary.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace {
int g_firstCheckMs = 1000;
int g_checkPeriodMs = 180000;
int g_transferTimeoutMs = 30000;
const int kConnectLimitMs = 5000;
// Every HTTP wait ends after this many transfer time-outs in all, and takes
// this much body at most: Qt's transfer time-out restarts with each byte, so
// a server that trickles or never stops would hold the caller for ever or
// fill the memory.
const int kOverallTimeOuts = 2;
const qint64 kBodyLimit = 4 * 1024 * 1024;
const qint64 kReadAheadBytes = 256 * 1024;
} // namespace

QMLNetInfoController::QMLNetInfoController(QQuickItem* parent)
    : QQuickItem(parent)
{
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &QMLNetInfoController::checkLumoraForNewMedia);
}

void QMLNetInfoController::setTimings(int firstCheckMs, int checkPeriodMs, int transferTimeoutMs)
{
    g_firstCheckMs = firstCheckMs;
    g_checkPeriodMs = checkPeriodMs;
    g_transferTimeoutMs = transferTimeoutMs;
}

int QMLNetInfoController::transferTimeoutMs()
{
    return g_transferTimeoutMs;
}

QString QMLNetInfoController::getNetInfo()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return QString();

    QMap<QString, INTFC_MAC_IP_STRUCT> rows;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || !it->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(it->ifa_name);
        const int family = it->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            INTFC_MAC_IP_STRUCT& row = rows[name];
            row.name = name;
            const auto* ll = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
            QString mac;
            const int len = qMin<int>(ll->sll_halen, int(sizeof ll->sll_addr));
            for (int i = 0; i < len; ++i)
                mac += QStringLiteral("%1:").arg(uint(ll->sll_addr[i]), 2, 16, QLatin1Char('0'));
            mac.chop(1);
            row.mac = mac;
        } else if (family == AF_INET) {
            INTFC_MAC_IP_STRUCT& row = rows[name];
            row.name = name;
            char text[INET_ADDRSTRLEN] = {0};
            const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                row.ip = QString::fromLatin1(text);
        }
    }
    freeifaddrs(list);
    return formatNetInfo(rows);
}

QString QMLNetInfoController::formatNetInfo(const QMap<QString, INTFC_MAC_IP_STRUCT>& rows)
{
    int longestName = 0;
    int longestMac = 0;
    for (const INTFC_MAC_IP_STRUCT& row : rows) {
        longestName = qMax(longestName, row.name.size());
        longestMac = qMax(longestMac, row.mac.size());
    }
    const int nameWidth = qMax(longestName, 5) + 4;
    const int macWidth = longestMac + 4;

    QString text = QStringLiteral("Intfc").leftJustified(nameWidth) +
                   QStringLiteral("MAC Address").leftJustified(macWidth) + QStringLiteral("IP Address\n");
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        text += it.key().leftJustified(nameWidth) + it->mac.leftJustified(macWidth) + it->ip + QLatin1Char('\n');
    return text;
}

bool QMLNetInfoController::isGoodFeed(const QByteArray& body)
{
    return body.contains("MRSS") && !body.contains("does not exist");
}

QMLNetInfoController::HttpOutcome QMLNetInfoController::httpGet(const QString& url,
                                                                QEventLoop::ProcessEventsFlags flags)
{
    HttpOutcome outcome;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Qt sets no time-out of its own: a server that accepts and never
    // answers would keep the caller waiting for ever.
    request.setTransferTimeout(g_transferTimeoutMs);
    // The body as sent, never inflated: Qt inflates what it reads ahead
    // whole, so that a small compressed reply could fill the memory before
    // the limit below is seen. Asked for, Qt inflates nothing.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager.get(request);
    // The network is read no further ahead of this loop than this: a fast
    // server would otherwise fill the memory before the limit is seen.
    reply->setReadBufferSize(kReadAheadBytes);
    // The body as it comes, never more than the limit and one byte.
    QByteArray body;
    QString cutShort;
    auto cut = [&](const QString& why) {
        if (!cutShort.isEmpty())
            return;
        cutShort = why;
        reply->abort();
    };
    auto take = [&] {
        body += reply->read(kBodyLimit + 1 - body.size());
        if (body.size() > kBodyLimit)
            cut(QStringLiteral("Reply larger than %1 bytes").arg(kBodyLimit));
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, reply, [&] {
        cut(QStringLiteral("No whole reply within %1 ms").arg(bound.interval()));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        bound.start(kOverallTimeOuts * g_transferTimeoutMs);
        loop.exec(flags);
    }
    if (cutShort.isEmpty())
        take();
    outcome.error = cutShort.isEmpty() ? reply->error() : QNetworkReply::OperationCanceledError;
    outcome.errorText = cutShort.isEmpty() ? reply->errorString() : cutShort;
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    outcome.body = body;
    delete reply;
    return outcome;
}

void QMLNetInfoController::logReply(const HttpOutcome& outcome)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(outcome.error);
    qDebug().noquote() << "Url Request Response" << (name ? name : "UnknownNetworkError") << outcome.errorText;
}

bool QMLNetInfoController::serverAnswered(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || error == QNetworkReply::ContentNotFoundError ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

bool QMLNetInfoController::testURLConnect(QString url)
{
    const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
    if (outcome.body.contains("does not exist"))
        return false;
    logReply(outcome);
    return serverAnswered(outcome.error);
}

bool QMLNetInfoController::testDMSStatusPage()
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    const QString host = TableDictionary::getDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                             QStringLiteral("dms.tidewell.invalid"));
    // The setting may carry a port ("host:port").
    url.setAuthority(host);
    url.setPath(QStringLiteral("/healthCheck"));
    const HttpOutcome outcome = httpGet(url.toString(), QEventLoop::ExcludeUserInputEvents);
    logReply(outcome);
    if (!serverAnswered(outcome.error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(outcome.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    return object.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("ok")) &&
           object.value(QStringLiteral("message")) == QJsonValue(QStringLiteral("site is up"));
}

bool QMLNetInfoController::testDNS(QString hostname)
{
    const QHostInfo info = QHostInfo::fromName(hostname);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

bool QMLNetInfoController::testMQTT(QString hostname, int port)
{
    if (port < 0 || port > 65535)
        return false;
    QTcpSocket socket;
    socket.connectToHost(hostname, quint16(port));
    const bool connected = socket.waitForConnected(kConnectLimitMs);
    socket.abort();
    return connected;
}

void QMLNetInfoController::setDoLumoraCheck()
{
    m_doLumoraCheck = true;
    m_pollTimer.start(g_firstCheckMs);
}

void QMLNetInfoController::setNoLumoraCheck()
{
    m_doLumoraCheck = false;
}

void QMLNetInfoController::checkLumoraForNewMedia()
{
    // A check that fires while another waits for its reply leaves the
    // scheduling to the running one.
    if (m_checking)
        return;
    m_checking = true;
    const QString enabled = TableDictionary::getDictionaryValue(QStringLiteral("lumoraEnabled"));
    const QString url = TableDictionary::getDictionaryValue(QStringLiteral("lumoraUrl"));
    if (enabled == QLatin1String("1") && m_doLumoraCheck && !url.isEmpty()) {
        const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
        if (isGoodFeed(outcome.body)) {
            qDebug() << "Sending new Lumora playlist to reelcast";
            Event::getInstance()->sendVideoPlaylist(url);
        }
    }
    m_checking = false;
    ++m_checksDone;
    if (!m_pollTimer.isActive())
        m_pollTimer.start(g_checkPeriodMs);
}

void QMLNetInfoController::emptyFeedFolder(const QString& folder)
{
    // Plain files and links, as "rm -f folder/*" would remove them: no
    // folders, no hidden names.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
    }
}

bool QMLNetInfoController::testURL(QString url)
{
    const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
    const bool good = outcome.error == QNetworkReply::NoError && isGoodFeed(outcome.body);
    if (good) {
        emptyFeedFolder(TidewellPaths::videosCmsTmpDir());
        emptyFeedFolder(TidewellPaths::videosCmsDir());
    }
    return good;
}
