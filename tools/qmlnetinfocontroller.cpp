/*
 * Backs the network information page. It builds a table of each interface's MAC and IPv4 address
 * and runs reachability tests for URLs, a status page, DNS and an MQTT broker. It also checks a
 * Lumora media feed periodically. Each test blocks its caller in a local event loop while the work
 * runs elsewhere, so events keep flowing. httpGet() is the only HTTP path and maps an HttpFetch
 * result to a QNetworkReply-style error. A single-shot timer drives the feed check, and each check
 * schedules the next. The timings are file-wide and shared by every instance.
 */
#include "qmlnetinfocontroller.h"

#include "event.h"
#include "httpfetch.h"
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
#include <QTcpSocket>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace {
// Changed only by setTimings(). The first check runs g_firstCheckMs after setDoLumoraCheck(), and
// later ones g_checkPeriodMs apart.
int g_firstCheckMs = 1000;
int g_checkPeriodMs = 180000;
// Also sets HttpFetch's overall bound: with kOverallTimeOuts 2, the default 30000 ms gives 60000
// ms.
int g_transferTimeoutMs = 30000;
const int kConnectLimitMs = 5000;
// Every HTTP wait ends after this many transfer time-outs in all, or one
// transfer time-out without a byte, and takes this much body at most: a
// server that trickles or never stops would otherwise hold the caller for
// ever or fill the memory.
const int kOverallTimeOuts = 2;
const qint64 kBodyLimit = 4 * 1024 * 1024;
} // namespace

QMLNetInfoController::QMLNetInfoController(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Single-shot, so each check decides when the next one starts.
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
    // A failed getifaddrs() gives an empty string, not a table with only the header.
    if (getifaddrs(&list) != 0)
        return QString();

    // Keyed by interface name, so an interface's packet entry (MAC) and IPv4 entry fill the same
    // row, and rows come out sorted by name.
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
            // sll_halen is capped to the address array. Each byte becomes two lower-case hex
            // digits and a colon, and the last colon is chopped: 6 bytes give 17 characters.
            const int len = qMin<int>(ll->sll_halen, int(sizeof ll->sll_addr));
            for (int i = 0; i < len; ++i)
                mac += QStringLiteral("%1:").arg(uint(ll->sll_addr[i]), 2, 16, QLatin1Char('0'));
            mac.chop(1);
            row.mac = mac;
        } else if (family == AF_INET) {
            // An interface with several IPv4 addresses keeps the last one listed.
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
    // Names get at least the header's 5 characters, and each column 4 spaces more. Names up to 5
    // long and 17-character MACs give columns of 9 and 21.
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

namespace {

// The reply's end in the terms of QNetworkReply, for the log and the tests'
// rules: the HTTP status when one came, else the transfer's failure.
QNetworkReply::NetworkError errorOf(const HttpFetch::Result& result)
{
    // A transfer stopped by the time or size limits counts as cancelled, whatever status came with
    // it.
    if (result.cutShort)
        return QNetworkReply::OperationCanceledError;
    if (result.transferred) {
        const long status = result.status;
        // Redirect statuses count as success: 302 gives NoError.
        if (status >= 200 && status < 400)
            return QNetworkReply::NoError;
        switch (status) {
        case 400: return QNetworkReply::ProtocolInvalidOperationError;
        case 401: return QNetworkReply::AuthenticationRequiredError;
        case 403: return QNetworkReply::ContentAccessDenied;
        case 404: return QNetworkReply::ContentNotFoundError;
        case 405: return QNetworkReply::ContentOperationNotPermittedError;
        case 409: return QNetworkReply::ContentConflictError;
        case 410: return QNetworkReply::ContentGoneError;
        case 500: return QNetworkReply::InternalServerError;
        case 501: return QNetworkReply::OperationNotImplementedError;
        case 503: return QNetworkReply::ServiceUnavailableError;
        default: break;
        }
        // Unlisted statuses fall into ranges: 418 gives UnknownContentError, 502 gives
        // UnknownServerError, and a 1xx status gives ProtocolFailure.
        if (status >= 400 && status < 500)
            return QNetworkReply::UnknownContentError;
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        return QNetworkReply::ProtocolFailure;
    }
    // No response arrived, so the libcurl code of the failed transfer decides.
    switch (CURLcode(result.curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: return QNetworkReply::TimeoutError;
    case CURLE_UNSUPPORTED_PROTOCOL: return QNetworkReply::ProtocolUnknownError;
    case CURLE_URL_MALFORMAT: return QNetworkReply::ProtocolUnknownError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return QNetworkReply::RemoteHostClosedError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

QMLNetInfoController::HttpOutcome QMLNetInfoController::httpGet(const QString& url,
                                                                QEventLoop::ProcessEventsFlags flags)
{
    // The transfer runs on a worker; this thread goes on with its events
    // until the worker's end comes as a signal.
    HttpFetch fetch(url, kOverallTimeOuts * g_transferTimeoutMs, g_transferTimeoutMs, kBodyLimit);
    QEventLoop loop;
    QObject::connect(&fetch, &HttpFetch::finished, &loop, &QEventLoop::quit);
    fetch.start();
    // If the fetch has already finished, no finished signal is left to quit the loop, so exec() is
    // skipped.
    if (!fetch.isFinished())
        loop.exec(flags);
    const HttpFetch::Result& result = fetch.result();
    HttpOutcome outcome;
    outcome.error = errorOf(result);
    // whole: a response arrived and no limit cut it, whatever its status.
    outcome.whole = result.transferred && !result.cutShort;
    // Without a transfer error text, a failing status gets one: 404 gives "HTTP status 404".
    outcome.errorText = result.errorText.isEmpty() && outcome.error != QNetworkReply::NoError
                            ? QStringLiteral("HTTP status %1").arg(result.status)
                            : result.errorText;
    QByteArray body = result.body;
    // The body is cut at its first NUL byte, so later text checks see only what comes before it.
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    outcome.body = body;
    return outcome;
}

void QMLNetInfoController::logReply(const HttpOutcome& outcome)
{
    // valueToKey() gives null for a value the enum does not name, hence the fallback.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(outcome.error);
    qDebug().noquote() << "Url Request Response" << (name ? name : "UnknownNetworkError") << outcome.errorText;
}

bool QMLNetInfoController::serverAnswered(QNetworkReply::NetworkError error)
{
    // Any reply that shows the server was reached: 404 and 400 still prove it is up.
    return error == QNetworkReply::NoError || error == QNetworkReply::ContentNotFoundError ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

bool QMLNetInfoController::testURLConnect(QString url)
{
    const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
    // A body saying "does not exist" fails the test before anything is logged.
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
    // Unlike the URL tests, user input is not processed during this wait.
    const HttpOutcome outcome = httpGet(url.toString(), QEventLoop::ExcludeUserInputEvents);
    logReply(outcome);
    if (!serverAnswered(outcome.error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(outcome.body, &parseError);
    // Both fields must match exactly. Any other JSON, or a body that is not a JSON object, fails.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    return object.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("ok")) &&
           object.value(QStringLiteral("message")) == QJsonValue(QStringLiteral("site is up"));
}

bool QMLNetInfoController::testDNS(QString hostname)
{
    // The look-up runs on Qt's own worker; this thread's events flow meanwhile.
    QEventLoop loop;
    QHostInfo info;
    bool answered = false;
    QHostInfo::lookupHost(hostname, &loop, [&](const QHostInfo& found) {
        info = found;
        answered = true;
        loop.quit();
    });
    // If the callback has already run, the loop is not entered, since nothing would quit it.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Success needs both no error and at least one address.
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

bool QMLNetInfoController::testMQTT(QString hostname, int port)
{
    // A port outside this range would wrap when cast to quint16.
    if (port < 0 || port > 65535)
        return false;
    // The connect goes on while this thread's events flow, as the HTTP
    // tests' waits do; it ends at the bound.
    QTcpSocket socket;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    // The broker is given its whole time: a coarse timer may end up to 5 %
    // early.
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(hostname, quint16(port));
    // connectToHost() may already have failed or connected. Only a pending connect is waited for,
    // at most kConnectLimitMs.
    if (socket.state() != QAbstractSocket::UnconnectedState && socket.state() != QAbstractSocket::ConnectedState) {
        bound.start(kConnectLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    // abort() drops the connection at once, without a graceful close.
    socket.abort();
    return connected;
}

void QMLNetInfoController::setDoLumoraCheck()
{
    m_doLumoraCheck = true;
    // Restarting the timer moves any pending check to g_firstCheckMs from now.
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
    // Held across httpGet(), whose loop processes all events, so a timer or call arriving during
    // the wait returns at the check above.
    m_checking = true;
    const QString enabled = TableDictionary::getDictionaryValue(QStringLiteral("lumoraEnabled"));
    const QString url = TableDictionary::getDictionaryValue(QStringLiteral("lumoraUrl"));
    // The fetch is skipped unless the setting is "1", checks are on and a URL is set; the schedule
    // goes on either way.
    if (enabled == QLatin1String("1") && m_doLumoraCheck && !url.isEmpty()) {
        const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
        // Only a whole reply: a cut one may carry the markers and nothing
        // else of a feed.
        if (outcome.whole && isGoodFeed(outcome.body)) {
            qDebug() << "Sending new Lumora playlist to reelcast";
            Event::getInstance()->sendVideoPlaylist(url);
        }
    }
    m_checking = false;
    // Counted whether or not a feed was fetched.
    ++m_checksDone;
    // Not restarted if something, such as setDoLumoraCheck(), started the timer during the wait.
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
        // A link to a folder is removed as a link, and its target is untouched. QDir::System makes
        // broken links part of the listing too.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
    }
}

bool QMLNetInfoController::testURL(QString url)
{
    const HttpOutcome outcome = httpGet(url, QEventLoop::AllEvents);
    // Stricter than testURLConnect(): the reply must be whole, with NoError, and look like a feed.
    const bool good = outcome.whole && outcome.error == QNetworkReply::NoError && isGoodFeed(outcome.body);
    if (good) {
        // Both feed folders are emptied only after a good feed, the temporary one first.
        emptyFeedFolder(TidewellPaths::videosCmsTmpDir());
        emptyFeedFolder(TidewellPaths::videosCmsDir());
    }
    return good;
}
