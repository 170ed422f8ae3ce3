/*
 * Connects the service menu to its peers. On construction it claims its bus name, exports its
 * scriptable slots and signals, subscribes to the peers' signals by sender name, and opens a local
 * socket server for snapshot frames. Calls to the hardware manager go through PeerCall, either
 * blocking (pour, mfvConfig) or through pending-call watchers that emit their answer later. The
 * snapshot side keeps at most one client in m_snapshotClient, a guarded pointer, so a client
 * deleted after disconnecting reads as none in udsReady and sendSnapshot.
 */
#include "event.h"

#include "busquitcheck.h"
#include "peercall.h"
#include "tidewellpaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QElapsedTimer>
#include <QLocalServer>

#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.tidewell.wrenchdeck");
const QString kPourdeck = QStringLiteral("org.tidewell.pourdeck");
const QString kValvekeep = QStringLiteral("org.tidewell.valvekeep");
const QString kReelcast = QStringLiteral("org.tidewell.reelcast");
const QString kRoot = QStringLiteral("/");

} // namespace

Event* Event::getInstance()
{
    static Event instance;
    return &instance;
}

bool Event::mayQuit(uint callerUid, uint ownUid)
{
    return BusQuitCheck::mayQuit(callerUid, ownUid);
}

Event::Event()
{
    // Registration failures are only logged; construction goes on either way.
    QDBusConnection bus = QDBusConnection::sessionBus();

    if (!bus.registerService(kService))
        qCritical().noquote() << "DBUS SERVICE NOT REGISTERED (org.tidewell.wrenchdeck): "
                                     + bus.lastError().message();
    if (!bus.registerObject(kRoot, this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals))
        qCritical().noquote() << "/ DBUS OBJECT NOT REGISTERED: " + bus.lastError().message();

    // Whether the manager is on the bus is the bus's own answer: a manager
    // that does not answer holds nothing up.
    QElapsedTimer clock;
    // The timer measures how long the ownership query takes, and that time is logged with the
    // answer. The answer itself is not kept.
    clock.start();
    const bool present = PeerCall::hasOwner(kValvekeep);
    qDebug().noquote() << QStringLiteral("[%1 ms] Connected org.tidewell.valvekeep: %2")
                              .arg(clock.elapsed())
                              .arg(present ? "true" : "false");

    // A subscription names the sender's well-known name, so the same signal
    // from a process that does not own that name is not delivered.
    bus.connect(kPourdeck, kRoot, kPourdeck, QStringLiteral("showWrenchdeck"), this, SLOT(loadUI()));
    bus.connect(kReelcast, kRoot, kReelcast, QStringLiteral("showWrenchdeck"), this, SLOT(loadUI()));
    bus.connect(kValvekeep, kRoot, kValvekeep, QStringLiteral("boardMFVAvailable"), this,
                SIGNAL(boardMFVAvailable(uint, uint)));
    // Quit requests are taken only from signals sent under this program's own name. quitApp then
    // checks the caller through BusQuitCheck before emitting shutTheAppDown.
    bus.connect(kService, kRoot, kService, QStringLiteral("quitApp"), this, SLOT(quitApp()));
    bus.connect(kPourdeck, kRoot, kPourdeck, QStringLiteral("activity"), this, SIGNAL(activityDetected()));
    bus.connect(kReelcast, kRoot, kReelcast, QStringLiteral("activity"), this, SIGNAL(activityDetected()));
    bus.connect(kValvekeep, kRoot, kValvekeep, QStringLiteral("activity"), this, SIGNAL(activityDetected()));
    bus.connect(kService, kRoot, kService, QStringLiteral("activity"), this, SIGNAL(activityDetected()));
    bus.connect(kPourdeck, kRoot, kPourdeck, QStringLiteral("mainRunning"), this, SLOT(mainRunning()));

    startSnapshotServer();
}

Event::~Event() = default;

void Event::startSnapshotServer()
{
    m_snapshotServer = new QLocalServer(this);
    connect(m_snapshotServer, &QLocalServer::newConnection, this, &Event::socketConnected);

    // A socket file left by an earlier run would make listen() fail.
    const QString path = TidewellPaths::snapshotSocket();
    QLocalServer::removeServer(path);
    // A failed listen is only logged. The server object stays, and sendSnapshot finds no client to
    // write to.
    if (m_snapshotServer->listen(path))
        qDebug().noquote() << "Event: Snapshot server running @ " + path;
    else
        qDebug().noquote() << QStringLiteral("Event: Snapshot server : Unable to start the server: %1.")
                                  .arg(m_snapshotServer->errorString());
}

void Event::loadUI()
{
    qDebug() << "Load the Service menu";
    emit qmlLoadUI();
}

void Event::mainRunning()
{
    emit mainIsRunning();
}

void Event::quitApp()
{
    if (!BusQuitCheck::allowQuit(*this))
        return;
    emit shutTheAppDown();
}

// The controller state arrives as signed ints and is passed on cast to unsigned, so a negative
// value becomes a large unsigned one.
void Event::merchStatus(const int& status, const int& b1, const int& b2, const int& b3, const int& b4)
{
    emit zemloState(uint(status), uint(b1), uint(b2), uint(b3), uint(b4));
}

void Event::socketConnected()
{
    qDebug() << "Event::socketConnected";
    QLocalSocket* socket = m_snapshotServer->nextPendingConnection();
    if (!socket)
        return;

    // One client at a time: a newer connection takes over and the older one
    // is closed. Its disconnection is then not the current client's and is
    // ignored by socketDisconnected.
    QPointer<QLocalSocket> previous = m_snapshotClient;
    m_snapshotClient = socket;
    // Nothing the client sends is used: it is taken in small pieces and
    // dropped, so a chatty client cannot grow the program.
    socket->setReadBufferSize(16 * 1024);
    connect(socket, &QLocalSocket::readyRead, this, &Event::socketReadReady);
    connect(socket, &QLocalSocket::disconnected, this, &Event::socketDisconnected);
    // Connected after socketDisconnected, so the deletion is only scheduled once that slot has
    // compared the sender with the current client.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (previous) {
        qDebug() << "Event::socketConnected closes the previous client";
        // The new client is installed before the old one is aborted. A disconnection the old
        // socket reports now therefore already finds a different current client.
        previous->abort();
    }
    emit iotConnected(true);
}

void Event::socketDisconnected()
{
    QLocalSocket* socket = qobject_cast<QLocalSocket*>(sender());
    // A null sender, as in a direct call, is treated as the current client.
    if (socket && socket != m_snapshotClient)
        return;
    qDebug() << "Event::socketDisconnected";
    // Receivers asking udsReady() during this emission still get true.
    emit iotConnected(false);
    m_snapshotClient = nullptr;
}

void Event::socketError(QLocalSocket::LocalSocketError qlsError)
{
    qDebug() << "Event::socketError: " << qlsError;
}

void Event::socketReadReady()
{
    QLocalSocket* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    char buffer[4096];
    QByteArray first;
    qint64 total = 0;
    qint64 n;
    // Reads all available input in 4096-byte pieces and keeps only an excerpt of the first piece,
    // at most PeerLog::kExcerptBytes bytes, for the log. For example, 10000 bytes come in as 4096,
    // 4096 and 1808, and the log shows a total of 10000.
    while ((n = socket->read(buffer, sizeof buffer)) > 0) {
        if (first.isEmpty())
            first = QByteArray(buffer, int(qMin<qint64>(n, PeerLog::kExcerptBytes)));
        total += n;
    }
    if (total > 0)
        m_snapshotLog.logWith(QStringLiteral("Event: the snapshot client sent data (dropped)"), [&] {
            return QStringLiteral(": %1 bytes: %2").arg(total).arg(PeerLog::excerpt(first));
        });
}

bool Event::callValvekeep(const char* what, const QString& method, const QList<QVariant>& args,
                          uint* value)
{
    return PeerCall::unsignedAnswer(what, PeerCall::call(kValvekeep, method, args), value);
}

bool Event::pour(uint pourTime, uint valves, uint num)
{
    // value starts at 0, so a call that fails or gets no answer counts as not confirmed; any
    // non-zero answer confirms.
    uint value = 0;
    if (callValvekeep("pour", QStringLiteral("uiMFVPour"), {pourTime, valves, num}, &value))
        qDebug() << value;
    if (value == 0)
        qDebug().noquote() << QStringLiteral("Test pour not confirmed by the hardware manager (valves %1, MFV %2)")
                                  .arg(valves)
                                  .arg(num);
    return value != 0;
}

int Event::startPour(uint pourTime, uint valves, uint num)
{
    // Ids rise from 1 with each call. Callers match pourAnswered against the returned id, since
    // several pours may be pending at once.
    const int id = ++m_lastPourId;
    auto* watcher = new QDBusPendingCallWatcher(
        PeerCall::send(kValvekeep, QStringLiteral("uiMFVPour"), {pourTime, valves, num}), this);
    // valves and num are captured by value, so the log names the pour this answer belongs to.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, valves, num](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        uint value = 0;
        if (PeerCall::unsignedAnswer("pour", w->reply(), &value))
            qDebug() << value;
        if (value == 0)
            qDebug().noquote() << QStringLiteral("Test pour not confirmed by the hardware manager (valves %1, MFV %2)")
                                      .arg(valves)
                                      .arg(num);
        emit pourAnswered(id, value != 0);
    });
    return id;
}

bool Event::mfvConfig(uint waterOnDelay, uint waterOffDelay, uint num)
{
    uint value = 0;
    if (callValvekeep("mfvConfig", QStringLiteral("uiMFVConfig"), {waterOnDelay, waterOffDelay, num}, &value))
        qDebug() << value;
    return value != 0;
}

void Event::initializeReelcast()
{
    qDebug() << "Initialize Video Player";
    emit initReelcast();
}

void Event::sendVideoPlaylist(QString url)
{
    qDebug().noquote() << "Send Lumora Test Feed::" + url;
    auto* watcher = new QDBusPendingCallWatcher(PeerCall::send(kReelcast, QStringLiteral("setPlaylist"), {url}), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            qDebug().noquote() << "The video player did not take the playlist:" << w->error().message();
    });
}

void Event::requestMFVVersion(int boardNumber)
{
    auto* watcher = new QDBusPendingCallWatcher(
        PeerCall::send(kValvekeep, QStringLiteral("uiRequestVersion"), {boardNumber}), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, boardNumber](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        uint v = 0;
        const bool answered = PeerCall::unsignedAnswer("version", w->reply(), &v);
        // The high 16 bits go before the dot and the low 16 after, so 0x00020005 is shown as
        // "2.5". An unanswered request gives an empty string.
        emit mfvVersion(boardNumber, answered ? QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xFFFFu) : QString());
    });
}

void Event::menuInvisible()
{
    qDebug() << "Exit menu";
    emit showPourdeck();
}

void Event::checkMfvStatus()
{
    // The answer comes later as the signal boardMFVAvailable.
    PeerCall::send(kValvekeep, QStringLiteral("uiGetMFVAvailability"));
}

void Event::showSelf()
{
    emit showWrenchdeck();
}

void Event::setDemoMode(bool bEnabled)
{
    qDebug().noquote() << QStringLiteral("Event::setDemoMode ") + (bEnabled ? "true" : "false");
    emit demoMode(bEnabled);
}

void Event::sendSnapshot(QString strJson)
{
    if (strJson.isEmpty() || !m_snapshotClient)
        return;
    // Length in bytes of the UTF-8 text, so a reader counting bytes stays in
    // step also with non-ASCII text.
    const QByteArray text = strJson.toUtf8();
    // The frame is the decimal byte count, a zero byte, the UTF-8 text and another zero byte. For
    // example, "{}" gives 2, NUL, {, }, NUL: five bytes in all.
    QByteArray frame = QByteArray::number(text.size());
    frame.reserve(frame.size() + text.size() + 2);
    frame.append('\0');
    frame.append(text);
    frame.append('\0');
    // A client that does not read keeps a bounded backlog: a frame that
    // would go beyond it is skipped whole (never cut), and the client gets
    // the current frames again once it reads.
    const qint64 waiting = m_snapshotClient->bytesToWrite();
    // An empty backlog always takes the frame, even one larger than kMaxSnapshotBacklog, so a
    // single oversized frame is still sent whole.
    if (waiting > 0 && waiting + frame.size() > kMaxSnapshotBacklog) {
        m_snapshotLog.log(QStringLiteral("Event: the snapshot client is not reading; frames skipped"),
                          QStringLiteral(", %1 bytes waiting").arg(waiting));
        // Flushing still pushes the waiting bytes toward the socket when a frame is skipped.
        m_snapshotClient->flush();
        return;
    }
    m_snapshotClient->write(frame);
    m_snapshotClient->flush();
}

// True while a client is connected and its socket has not yet been destroyed.
bool Event::udsReady()
{
    return !m_snapshotClient.isNull();
}
