#pragma once

#include "peerlog.h"

#include <QHostAddress>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QUdpSocket;

// The video-wall coordinator of the Walls page.
//
// Keeps the known units in "wall-settings.ini" (group "devices": key the
// unit's IPv4 address, value the file name of its video or empty) and talks
// to the units' video players by UDP broadcast datagrams of text on port
// 8000: each command goes out five times to 255.255.255.255. The one
// datagram acted on is a scan reply, "wall-my-ipaddress;<address>", which
// adds the unit with no video; only a dotted IPv4 address is accepted, it is
// stored in its plain form (no leading zeros: one unit, one key), and at
// most kMaxUnits units are kept. The receiver takes at most
// kDatagramsPerTurn datagrams per turn of the event loop, writes the file
// only for a unit it does not know yet and logs a datagram as one short,
// escaped summary (PeerLog), so that no sender can hold the program or
// flood its log. A video name goes into a datagram as one
// field of one line: a name holding ";" or a line break (any control
// character) is neither stored nor sent.
//
// A device entry is [address, video, label]; the label is the address, with
// ":Me" for this unit's own address. Entries come in the key order of the
// file (character order of the address text).
class QMLWallController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariant devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(int devicesCount READ devicesCount NOTIFY devicesChanged)
public:
    explicit QMLWallController(QQuickItem* parent = nullptr);

    static const int kMaxUnits = 64;
    static const int kDatagramsPerTurn = 16;
    static const quint16 kWallPort = 8000;

    QVariant devices() const { return m_devices; }
    int devicesCount() const { return m_devicesCount; }

    Q_INVOKABLE void scanWalls();
    Q_INVOKABLE void clearWalls();
    Q_INVOKABLE void broadcastVideoPaths();
    Q_INVOKABLE void broadcastStopVideo();
    Q_INVOKABLE void broadcastStartVideo();
    Q_INVOKABLE void updateWall(const QString& ipAddress, const QString& videoFilePath = QString());
    Q_INVOKABLE void broadcastModes(const QString& myMode);
    Q_INVOKABLE void broadcastMyMode(const QString& myMode);
    Q_INVOKABLE void broadcastVideoPath(const QString& ipAddress, const QString& videoFilePath);
    Q_INVOKABLE void broadcastInitializeReelcast();

    // Where the coordinators built from now on listen and send: by default
    // both 255.255.255.255, port 8000. Tests that run outside a private
    // network namespace point them at the loopback address, so that no
    // datagram leaves the machine.
    static void setEndpoints(const QHostAddress& listenAddress, quint16 listenPort, const QHostAddress& sendAddress,
                             quint16 sendPort);

    // The first non-loopback IPv4 address of the unit, or "not found".
    static QString ownAddress();
    // Whether text is a dotted IPv4 address: four decimal parts 0 to 255.
    static bool isDottedIPv4(const QString& text);
    // The plain form of a dotted IPv4 address (each part without leading
    // zeros); empty when text is none.
    static QString plainAddress(const QString& text);
    // Whether a video name fits one field of a wall datagram: no field
    // separator ";" and no line break or other control character.
    Q_INVOKABLE static bool videoNameFits(const QString& name);

signals:
    void exitClick();
    void devicesChanged();

private slots:
    void processPendingDatagrams();

private:
    void readDeviceList();
    // Whether a scan reply's address is a unit to add: a dotted address
    // neither known nor among those being added, while there is room.
    bool isNewUnit(const QString& text, const QStringList& adding);
    // Adds units with no video to the file in one write.
    void addUnits(const QStringList& addresses);
    void sendDatagram(const QString& text);

    QUdpSocket* socket = nullptr;
    QVariant m_devices;
    QVariantList deviceList;
    int m_devicesCount = 0;
    PeerLog m_peerLog;
};
