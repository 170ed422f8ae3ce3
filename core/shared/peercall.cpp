/*
 * Thin helpers for talking to other services on the session bus. message builds a call on object
 * "/" whose interface has the same name as the service. call, send and hasOwner each send such a
 * message with an explicit time-out; call and hasOwner block for the answer and send does not.
 * unsignedAnswer reads the first argument of an answer as a uint, and logs and returns false when
 * it can't.
 */
#include "peercall.h"

#include <QDBusConnection>
#include <QDebug>

namespace PeerCall {

QDBusMessage message(const QString& service, const QString& method, const QList<QVariant>& args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/"), service, method);
    m.setArguments(args);
    return m;
}

QDBusMessage call(const QString& service, const QString& method, const QList<QVariant>& args, int bound)
{
    // QDBus::Block waits for the answer without entering the event loop, so the calling thread
    // handles no events during the wait.
    return QDBusConnection::sessionBus().call(message(service, method, args), QDBus::Block, bound);
}

QDBusPendingCall send(const QString& service, const QString& method, const QList<QVariant>& args, int bound)
{
    return QDBusConnection::sessionBus().asyncCall(message(service, method, args), bound);
}

bool hasOwner(const QString& service, int bound)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m.setArguments({service});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(m, QDBus::Block, bound);
    // An error answer, such as a time-out, gives false, and so does a reply without a first
    // argument.
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
}

bool unsignedAnswer(const char* what, const QDBusMessage& answer, uint* value)
{
    *value = 0;
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qDebug().noquote() << what << ": invalid reply" << answer.errorMessage();
        return false;
    }
    const QVariant first = answer.arguments().value(0);
    // Only an exact uint is accepted; a signed or wider integer is refused, not converted.
    if (first.userType() != QMetaType::UInt) {
        qDebug().noquote() << what << ": the answer carries no unsigned value:" << answer.signature();
        return false;
    }
    *value = first.toUInt();
    return true;
}

} // namespace PeerCall
