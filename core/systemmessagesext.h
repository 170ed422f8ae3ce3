#pragma once

#include "sysmsgsenums.h"
#include "tablesysmesgext.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <mutex>

// One message of the extended log as the program and the pages see it.
struct SYS_MESG_STRUCT
{
    Q_GADGET
    Q_PROPERTY(int internalId MEMBER internalId)
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(SysMsgsEnums::SYS_MSG_SEVERITY severity MEMBER severity)
    Q_PROPERTY(SysMsgsEnums::SYS_MSG_MODULE module MEMBER module)
    Q_PROPERTY(SysMsgsEnums::SYS_MSG_ID mesgId MEMBER mesgId)
    Q_PROPERTY(SysMsgsEnums::SYS_MSG_STATE state MEMBER state)
    Q_PROPERTY(int element MEMBER element)
    Q_PROPERTY(QString text MEMBER text)
public:
    int internalId = -1;  // row id in systemMessagesExt; -1 when not stored
    QDateTime time;       // local time of the event
    SysMsgsEnums::SYS_MSG_SEVERITY severity = SysMsgsEnums::SM_SEV_TRACE;
    SysMsgsEnums::SYS_MSG_MODULE module = SysMsgsEnums::SM_MOD_UNKNOWN;
    SysMsgsEnums::SYS_MSG_ID mesgId = SysMsgsEnums::SM_ID_NONE;
    SysMsgsEnums::SYS_MSG_STATE state = SysMsgsEnums::SM_STATE_EVENT;
    int element = -1;     // barrel or other sub-unit; -1 for none
    QString text;
};
Q_DECLARE_METATYPE(SYS_MESG_STRUCT)

using SYS_MESG_LIST = QList<SYS_MESG_STRUCT>;

// The service program's log of technician-relevant events and conditions:
// every message becomes a row of `systemMessagesExt`; a message that is
// active, acknowledged or ignored stays pending until a resolving report of
// the same id and element arrives, so a standing condition reported again and
// again is stored once.
//
// Several instances exist, one per component and thread; they share the map
// of pending messages and its mutex, and each writes through its own table
// object, that is through the connection of the thread that built it: build
// an instance in the thread that uses it.
class SystemMessagesExt : public QObject
{
    Q_OBJECT
public:
    explicit SystemMessagesExt(QObject* parent = nullptr);

    using Key = QPair<int, int>; // message id, element

    Q_INVOKABLE void logMessage(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                SysMsgsEnums::SYS_MSG_STATE eState, SysMsgsEnums::SYS_MSG_ID eId, int nElement,
                                const QString& strText = QString(), const QDateTime* pqdtTOD = nullptr);
    Q_INVOKABLE void logMessage(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                SysMsgsEnums::SYS_MSG_STATE eState, SysMsgsEnums::SYS_MSG_ID eId,
                                const QString& strText = QString(), const QDateTime* pqdtTOD = nullptr);
    Q_INVOKABLE void logMessage(const SYS_MESG_STRUCT& sysMesg);

    Q_INVOKABLE void logEvent(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                              SysMsgsEnums::SYS_MSG_ID eId, const QString& strText = QString());
    Q_INVOKABLE void logEvent(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                              SysMsgsEnums::SYS_MSG_ID eId, int nElement, const QString& strText = QString());

    // Stores the message only when no row has the same severity, module,
    // state, id, element and text.
    void logUniqueMesg(SYS_MESG_STRUCT& sysMesg);

    // Every pending message (a SYS_MESG_STRUCT each), by id and element.
    Q_INVOKABLE QVariantList getPending();

    // Deletes the non-pending rows older than the time; when any went, one
    // SM_ID_LOGS_REMOVED row with the count.
    Q_INVOKABLE void removeMessages(QDateTime qdtDateTime);

    // A clean-up now, then every 24 hours.
    void startCleanUpTimer();

    static void registerTypes();

public slots:
    // The daily clean-up: keeps 3 calendar months.
    void timerEvent(QTimerEvent* event) override;

signals:
    void newMessage(SYS_MESG_STRUCT sMesg);

private:
    void loadPending();

    TableSysMesgExt m_table;

    // Shared by every instance. A standard mutex, so that thread checkers
    // see the ordering it gives.
    static std::mutex mMutex;
    static QMap<Key, SYS_MESG_STRUCT> mmapPending;
};
