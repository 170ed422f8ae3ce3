/*
 * Decides whether a quitApp request that arrives over the session bus is obeyed. allowQuit asks
 * the bus daemon for the sender's uid and passes it, with the process's effective uid, to mayQuit.
 * On refusal it logs, and for a method call also replies with an access-denied error. flushReplies
 * runs after the event loop and blocks on a Ping to the bus daemon, so that replies queued earlier
 * are routed before the process exits.
 */
#include "busquitcheck.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>

#include <unistd.h>

namespace BusQuitCheck {

bool mayQuit(uint callerUid, uint ownUid)
{
    // Root is obeyed as well as the program's own user: with own uid 1000, caller 1000 or 0 gives
    // true and caller 1001 gives false.
    return callerUid == ownUid || callerUid == 0;
}

bool allowQuit(const QDBusContext& context)
{
    // A direct C++ call, not delivered from the bus, is never refused.
    if (!context.calledFromDBus())
        return true;
    const QString caller = context.message().service();
    // The uid comes from the bus daemon, looked up by the sender's name, and not from anything the
    // message itself carries.
    const QDBusReply<uint> uid = context.connection().interface()->serviceUid(caller);
    // A failed uid lookup is treated as a refusal.
    if (!uid.isValid() || !mayQuit(uid.value(), ::geteuid())) {
        qWarning().noquote() << QStringLiteral("Event::quitApp refused for %1 (uid %2)")
                                    .arg(caller, uid.isValid() ? QString::number(uid.value())
                                                               : QStringLiteral("unknown"));
        // A signal has no reply that could carry the error, so only a method call gets one.
        if (context.message().type() == QDBusMessage::MethodCallMessage)
            context.sendErrorReply(QDBusError::AccessDenied,
                                   QStringLiteral("Only the program's own user or root may stop it"));
        return false;
    }
    qDebug().noquote() << QStringLiteral("Event::quitApp from %1 (uid %2)").arg(caller).arg(uid.value());
    return true;
}

void flushReplies()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Messages of one connection go out and are routed in order: the answer
    // to this one comes after everything sent before it was routed.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             QDBus::Block, 1000);
}

} // namespace BusQuitCheck
