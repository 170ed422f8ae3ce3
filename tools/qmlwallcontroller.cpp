/*
 * Keeps the wall's unit list in the settings file and mirrors it for QML in deviceList and
 * m_devices, which are read anew from the file after every write. Commands go out through
 * sendDatagram on a short-lived socket. Replies arrive on the socket bound in the constructor and
 * reach processPendingDatagrams, which checks each scan reply and writes new units through
 * addUnits. The endpoints are process-wide statics read by the constructor, so setEndpoints only
 * affects controllers built after it. Addresses pass through plainAddress and video names through
 * videoNameFits before they reach the file or a datagram.
 */
#include "qmlwallcontroller.h"

#include "tidewellpaths.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSettings>
#include <QUdpSocket>

namespace {
const QString kGroup = QStringLiteral("devices");
const QString kScanReply = QStringLiteral("wall-my-ipaddress");
QHostAddress g_listenAddress(QHostAddress::Broadcast);
quint16 g_listenPort = QMLWallController::kWallPort;
QHostAddress g_sendAddress(QHostAddress::Broadcast);
quint16 g_sendPort = QMLWallController::kWallPort;
} // namespace

QMLWallController::QMLWallController(QQuickItem* parent)
    : QQuickItem(parent)
{
    socket = new QUdpSocket(this);
    // ReuseAddressHint lets this socket share the port with another socket already bound to it.
    socket->bind(g_listenAddress, g_listenPort, QUdpSocket::ReuseAddressHint);
    connect(socket, &QUdpSocket::readyRead, this, &QMLWallController::processPendingDatagrams);
    // The list is loaded before any datagram is handled, because isNewUnit checks replies against
    // deviceList.
    readDeviceList();
}

void QMLWallController::setEndpoints(const QHostAddress& listenAddress, quint16 listenPort,
                                     const QHostAddress& sendAddress, quint16 sendPort)
{
    g_listenAddress = listenAddress;
    g_listenPort = listenPort;
    g_sendAddress = sendAddress;
    g_sendPort = sendPort;
}

QString QMLWallController::ownAddress()
{
    // The first match in Qt's address order wins, so with several interfaces the result depends on
    // that order.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return QStringLiteral("not found");
}

bool QMLWallController::isDottedIPv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QString QMLWallController::plainAddress(const QString& text)
{
    if (!isDottedIPv4(text))
        return QString();
    QStringList parts = text.split(QLatin1Char('.'));
    for (QString& part : parts)
        part = QString::number(part.toInt());
    return parts.join(QLatin1Char('.'));
}

bool QMLWallController::videoNameFits(const QString& name)
{
    for (const QChar c : name) {
        // Other_Control covers \n, \r and \t; the separator categories cover U+2028 and U+2029,
        // which could also break a line.
        if (c == QLatin1Char(';') || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

void QMLWallController::readDeviceList()
{
    deviceList.clear();
    m_devices = QVariant();
    const QString own = ownAddress();
    QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        const QString label = key == own ? key + QStringLiteral(":Me") : key;
        deviceList.append(QVariant(QStringList{key, settings.value(key).toString(), label}));
    }
    settings.endGroup();
    m_devices = deviceList;
    m_devicesCount = deviceList.size();
}

void QMLWallController::updateWall(const QString& unitAddress, const QString& videoFilePath)
{
    // The address becomes a key of the file: only a dotted IPv4 address
    // (anything else could name a sub-group or garble the file), in its
    // plain form.
    const QString ipAddress = plainAddress(unitAddress);
    if (ipAddress.isEmpty()) {
        qWarning().noquote() << "Wall: ignoring unit address" << unitAddress.toUtf8().toPercentEncoding(" ");
        return;
    }
    if (!videoNameFits(videoFilePath)) {
        qWarning().noquote() << "Wall: refusing the video name" << videoFilePath.toUtf8().toPercentEncoding(" ");
        return;
    }
    {
        QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
        settings.beginGroup(kGroup);
        // For a known unit, an empty video leaves the stored name unchanged. A new unit is stored
        // even with an empty video. The limit applies only to new keys: with 64 keys a new address
        // is refused, while a known one can still change its video.
        if (settings.contains(ipAddress)) {
            if (!videoFilePath.isEmpty())
                settings.setValue(ipAddress, videoFilePath);
        } else if (settings.childKeys().size() >= kMaxUnits) {
            qWarning().noquote() << "Wall: already" << kMaxUnits << "units, ignoring" << ipAddress;
        } else {
            settings.setValue(ipAddress, videoFilePath);
        }
        settings.endGroup();
        // The QSettings is synced and goes out of scope before readDeviceList opens the file
        // again, so that read sees these values.
        settings.sync();
    }
    readDeviceList();
}

void QMLWallController::clearWalls()
{
    {
        QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
        // This drops the whole "devices" group and leaves any other group of the file alone.
        settings.remove(kGroup);
        settings.sync();
    }
    deviceList.clear();
    m_devices = deviceList;
    m_devicesCount = 0;
    emit devicesChanged();
}

void QMLWallController::sendDatagram(const QString& text)
{
    qDebug() << "Broadcast: Sending...";
    qDebug().noquote() << "Broadcast:" << text;
    const QByteArray datagram = text.toUtf8();
    QUdpSocket sender;
    // The same datagram goes out five times. Each waitForBytesWritten can hold the caller for up
    // to 2000 ms.
    for (int i = 0; i < 5; ++i) {
        sender.writeDatagram(datagram, g_sendAddress, g_sendPort);
        sender.waitForBytesWritten(2000);
    }
    qDebug() << "Broadcast: Done";
    sender.close();
}

void QMLWallController::scanWalls()
{
    sendDatagram(QStringLiteral("wall-broadcast-ipaddress"));
}

void QMLWallController::broadcastInitializeReelcast()
{
    sendDatagram(QStringLiteral("wall-initialize"));
}

void QMLWallController::broadcastStartVideo()
{
    sendDatagram(QStringLiteral("wall-start-video"));
}

void QMLWallController::broadcastStopVideo()
{
    sendDatagram(QStringLiteral("wall-stop-video"));
}

void QMLWallController::broadcastVideoPath(const QString& ipAddress, const QString& videoFilePath)
{
    const QString address = plainAddress(ipAddress);
    if (address.isEmpty() || !videoNameFits(videoFilePath)) {
        qWarning().noquote() << "Wall: not sending the video" << videoFilePath.toUtf8().toPercentEncoding(" ")
                             << "to" << ipAddress.toUtf8().toPercentEncoding(" ");
        return;
    }
    sendDatagram(QStringLiteral("wall-set-video-path\n") + address + QLatin1Char(';') + videoFilePath);
}

void QMLWallController::broadcastVideoPaths()
{
    QString text = QStringLiteral("wall-set-video-path\n");
    bool any = false;
    for (const QVariant& entry : qAsConst(deviceList)) {
        const QStringList fields = entry.toStringList();
        // Entries built by readDeviceList have three fields; an empty second field means the unit
        // has no video and is skipped.
        if (fields.size() != 3 || fields.at(1).isEmpty())
            continue;
        // A unit or name from an older file that would split the datagram.
        const QString address = plainAddress(fields.at(0));
        if (address.isEmpty() || !videoNameFits(fields.at(1))) {
            qWarning().noquote() << "Wall: not sending the video" << fields.at(1).toUtf8().toPercentEncoding(" ")
                                 << "to" << fields.at(0).toUtf8().toPercentEncoding(" ");
            continue;
        }
        text += address + QLatin1Char(';') + fields.at(1) + QLatin1Char('\n');
        any = true;
    }
    if (!any)
        return;
    text.chop(1);
    sendDatagram(text);
}

void QMLWallController::broadcastMyMode(const QString& myMode)
{
    sendDatagram(QStringLiteral("wall-mode\n") + ownAddress() + QLatin1Char(';') + myMode);
}

void QMLWallController::broadcastModes(const QString& myMode)
{
    const QString own = ownAddress();
    const bool master = myMode == QLatin1String("master");
    if (master)
        sendDatagram(QStringLiteral("wall-master-ipaddress\n") + own);
    QString text = QStringLiteral("wall-mode\n") + own + QLatin1Char(';') + myMode + QLatin1Char('\n');
    if (master) {
        for (const QVariant& entry : qAsConst(deviceList)) {
            const QStringList fields = entry.toStringList();
            const QString address = fields.isEmpty() ? QString() : plainAddress(fields.at(0));
            if (address.isEmpty() || address == own)
                continue;
            text += address + QStringLiteral(";slave\n");
        }
    }
    text.chop(1);
    sendDatagram(text);
}

bool QMLWallController::isNewUnit(const QString& text, const QStringList& adding)
{
    // Units already queued in adding count toward the limit. For example, 60 known units plus 4
    // being added reach 64, so a fifth new address is refused.
    const QString address = plainAddress(text);
    if (address.isEmpty()) {
        m_peerLog.log(QStringLiteral("Wall: ignoring unit address"),
                      QStringLiteral(": ") + PeerLog::excerpt(text.toUtf8()));
        return false;
    }
    if (adding.contains(address))
        return false;
    for (const QVariant& entry : qAsConst(deviceList)) {
        if (entry.toStringList().value(0) == address)
            return false;
    }
    if (deviceList.size() + adding.size() >= kMaxUnits) {
        m_peerLog.log(QStringLiteral("Wall: already %1 units, ignoring new ones").arg(kMaxUnits),
                      QStringLiteral(": ") + address);
        return false;
    }
    return true;
}

void QMLWallController::addUnits(const QStringList& addresses)
{
    {
        // The limit is checked again against the file's own key count, and a key already present
        // keeps its video rather than being reset to empty.
        QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
        settings.beginGroup(kGroup);
        for (const QString& address : addresses) {
            if (settings.childKeys().size() >= kMaxUnits)
                break;
            if (!settings.contains(address))
                settings.setValue(address, QString());
        }
        settings.endGroup();
        settings.sync();
    }
    readDeviceList();
}

void QMLWallController::processPendingDatagrams()
{
    // Read here only: each read re-arms the socket's notification, so what
    // is left after this turn comes as the next readyRead, after the other
    // events. A read outside readyRead could leave a notification that finds
    // nothing, and the socket would then stop notifying for good.
    // The new units of this turn, written to the file at once.
    QStringList adding;
    // The turn is capped at kDatagramsPerTurn datagrams; any left over wait for the next
    // readyRead.
    for (int i = 0; i < kDatagramsPerTurn && socket->hasPendingDatagrams(); ++i) {
        QHostAddress from;
        // The buffer is sized to the pending datagram, with a negative size (an error) clamped to
        // 0 and anything larger capped at 65536. A failed read then shrinks the buffer to empty.
        QByteArray datagram(int(qBound<qint64>(0, socket->pendingDatagramSize(), 65536)), Qt::Uninitialized);
        const qint64 got = socket->readDatagram(datagram.data(), datagram.size(), &from);
        datagram.resize(int(qMax<qint64>(got, 0)));
        // Everything from the first zero byte on is dropped before logging and parsing.
        const int zero = datagram.indexOf('\0');
        if (zero >= 0)
            datagram.truncate(zero);
        m_peerLog.logWith(QStringLiteral("Wall: datagram from ") + from.toString(), [&datagram] {
            return QStringLiteral(", %1 bytes: %2").arg(datagram.size()).arg(PeerLog::excerpt(datagram));
        });
        const QStringList lines = QString::fromLatin1(datagram).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.startsWith(kScanReply))
                continue;
            QStringList fields = line.split(QLatin1Char(';'));
            fields.removeFirst();
            if (!fields.isEmpty() && isNewUnit(fields.first(), adding))
                adding << plainAddress(fields.first());
        }
    }
    if (!adding.isEmpty())
        addUnits(adding);
    // The signal is emitted after every turn, even when no unit was added.
    emit devicesChanged();
}
