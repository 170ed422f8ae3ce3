/*
 * Records system messages as rows of a table and keeps a map of the pending ones, one entry per
 * message id and element. The map is shared by every instance in the process and guarded by one
 * static mutex. The first instance fills the map from the table's pending rows. Each report
 * through logMessage is then resolved, dropped or inserted, the row is written, the map is
 * updated, and newMessage is emitted once the lock is released. getPending gives the pages a copy
 * of the map. The clean-up removes rows more than three months old, once at start and then every
 * day.
 */
#include "systemmessagesext.h"

#include "clock.h"

#include <QDebug>
#include <QQmlEngine>
#include <QTimerEvent>

#include <atomic>

// Held around every access to the map and around the table calls that logMessage, loadPending and
// removeMessages make, so a check and the write it leads to cannot interleave.
std::mutex SystemMessagesExt::mMutex;
// Holds only messages in a pending state, at most one per key. Removing rows from the table does
// not touch it.
QMap<SystemMessagesExt::Key, SYS_MESG_STRUCT> SystemMessagesExt::mmapPending;

namespace {

// ACK and IGNORE count as pending along with ACTIVE, so a message that was acknowledged or ignored
// still keeps its key in the map.
bool isPendingState(int state)
{
    return state == SysMsgsEnums::SM_STATE_ACTIVE || state == SysMsgsEnums::SM_STATE_ACK
        || state == SysMsgsEnums::SM_STATE_IGNORE;
}

// A null pointer and a null QDateTime both mean no time was given. logMessage then stamps the
// message with Clock::now() and erases the map entry without comparing times.
bool hasTime(const QDateTime* time)
{
    return time && !time->isNull();
}

// 24 hours in milliseconds, which fits in an int.
constexpr int kCleanUpIntervalMs = 86400000;
constexpr int kKeepMonths = 3;

} // namespace

// m_table is built before the body runs, so loadPending can read it.
SystemMessagesExt::SystemMessagesExt(QObject* parent)
    : QObject(parent)
    , m_table(this)
{
    loadPending();
}

void SystemMessagesExt::loadPending()
{
    // The first instance of the process fills the map from the table.
    static std::atomic<bool> first{true};
    // The flag is exchanged while the lock is held. A second instance built at the same moment
    // waits here until the first has filled the map, and then returns.
    std::lock_guard<std::mutex> lock(mMutex);
    if (!first.exchange(false))
        return;
    TSME_MESG_STRUCT filter;
    filter.nPending = 1;
    // Newest first; the newest row of a key wins, of equal times the last read.
    const QVector<TSME_MESG_STRUCT> rows = m_table.getMessages(filter, TSME_TIME_NONE);
    for (const TSME_MESG_STRUCT& row : rows) {
        const Key key(row.nMsgId, row.nElement);
        const auto it = mmapPending.constFind(key);
        // For example, rows of one key at 10:00 and 09:00: the 09:00 row is skipped, so the map
        // keeps the newer one.
        if (it != mmapPending.constEnd() && it->time > row.qdtTime)
            continue;
        SYS_MESG_STRUCT m;
        m.internalId = row.nId;
        m.time = row.qdtTime;
        // Stored numbers are cast back without a check, which is why the enum values must stay
        // fixed.
        m.severity = SysMsgsEnums::SYS_MSG_SEVERITY(row.nLevel);
        m.module = SysMsgsEnums::SYS_MSG_MODULE(row.nModule);
        m.mesgId = SysMsgsEnums::SYS_MSG_ID(row.nMsgId);
        m.state = SysMsgsEnums::SYS_MSG_STATE(row.nState);
        m.element = row.nElement;
        m.text = row.strText;
        mmapPending.insert(key, m);
    }
}

// For example, ACTIVE for a new key writes a pending row and adds a map entry. ACTIVE again writes
// nothing. ACK writes a row and replaces the entry. A later event clears the key and writes a
// RESOLVED row with pending 0.
void SystemMessagesExt::logMessage(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                   SysMsgsEnums::SYS_MSG_STATE eState, SysMsgsEnums::SYS_MSG_ID eId, int nElement,
                                   const QString& strText, const QDateTime* pqdtTOD)
{
    SYS_MESG_STRUCT stored;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const Key key(eId, nElement);
        auto it = mmapPending.find(key);

        // 1 and 2: a resolving report; only for a pending key.
        bool resolve = false;
        if (eState == SysMsgsEnums::SM_STATE_RESOLVED) {
            if (it == mmapPending.end())
                return;
            resolve = true;
        } else if (eState == SysMsgsEnums::SM_STATE_EVENT && it != mmapPending.end()) {
            eState = SysMsgsEnums::SM_STATE_RESOLVED;
            resolve = true;
        }

        // 3: clear the key's pending rows and its map entry (unless the
        // entry is newer than the report).
        if (resolve) {
            m_table.clearPending(eId, nElement, pqdtTOD);
            if (it != mmapPending.end()) {
                if (!hasTime(pqdtTOD)) {
                    mmapPending.erase(it);
                } else {
                    qDebug().noquote() << QStringLiteral("SystemMessagesExt::logMessage remove? ")
                                              + it->time.toString() + QStringLiteral("<=") + pqdtTOD->toString();
                    // A report older than the entry leaves the entry in place, but its RESOLVED
                    // row is still written below.
                    if (!(*pqdtTOD < it->time))
                        mmapPending.erase(it);
                }
                // Finds the key again because erase invalidates the iterator. After an erase this
                // gives end().
                it = mmapPending.find(key);
            }
        }

        // 4: a standing condition reported again.
        if (it != mmapPending.end() && (eState == SysMsgsEnums::SM_STATE_ACTIVE || eState == it->state))
            return;

        // 5 and 6: the row, then the message.
        const int pending = isPendingState(eState) ? 1 : 0;
        stored.internalId =
            m_table.insertMessage(eSev, eModule, eState, eId, nElement, pending, strText, 0, pqdtTOD);
        // Only the emitted message gets Clock::now(). The pointer itself, possibly null, goes to
        // the table.
        stored.time = hasTime(pqdtTOD) ? *pqdtTOD : Clock::now();
        stored.severity = eSev;
        stored.module = eModule;
        stored.mesgId = eId;
        stored.state = eState;
        stored.element = nElement;
        stored.text = strText;
        // insert replaces the key's entry, so the map holds the latest pending state.
        if (pending)
            mmapPending.insert(key, stored);
    }
    // 7: after the lock is released.
    emit newMessage(stored);
}

void SystemMessagesExt::logMessage(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                   SysMsgsEnums::SYS_MSG_STATE eState, SysMsgsEnums::SYS_MSG_ID eId,
                                   const QString& strText, const QDateTime* pqdtTOD)
{
    // -1 stands for no element.
    logMessage(eModule, eSev, eState, eId, -1, strText, pqdtTOD);
}

void SystemMessagesExt::logMessage(const SYS_MESG_STRUCT& sysMesg)
{
    // A null time in the struct takes the path for no time given.
    logMessage(sysMesg.module, sysMesg.severity, sysMesg.state, sysMesg.mesgId, sysMesg.element, sysMesg.text,
               &sysMesg.time);
}

void SystemMessagesExt::logEvent(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                 SysMsgsEnums::SYS_MSG_ID eId, const QString& strText)
{
    // As an event it resolves the key if the key is pending, and is otherwise logged once with
    // pending 0.
    logMessage(eModule, eSev, SysMsgsEnums::SM_STATE_EVENT, eId, -1, strText, nullptr);
}

void SystemMessagesExt::logEvent(SysMsgsEnums::SYS_MSG_MODULE eModule, SysMsgsEnums::SYS_MSG_SEVERITY eSev,
                                 SysMsgsEnums::SYS_MSG_ID eId, int nElement, const QString& strText)
{
    logMessage(eModule, eSev, SysMsgsEnums::SM_STATE_EVENT, eId, nElement, strText, nullptr);
}

// Logs only when no row exists with the same level, module, state, id, element and text, whatever
// its time.
void SystemMessagesExt::logUniqueMesg(SYS_MESG_STRUCT& sysMesg)
{
    TSME_MESG_STRUCT filter;
    filter.nLevel = sysMesg.severity;
    filter.nModule = sysMesg.module;
    filter.nState = sysMesg.state;
    filter.nMsgId = sysMesg.mesgId;
    filter.nElement = sysMesg.element;
    filter.strText = sysMesg.text;
    if (m_table.getMessages(filter, TSME_TIME_NONE).isEmpty())
        logMessage(sysMesg);
}

QVariantList SystemMessagesExt::getPending()
{
    QVariantList list;
    std::lock_guard<std::mutex> lock(mMutex);
    // Copies are taken under the lock, so the list does not change afterwards.
    for (const SYS_MESG_STRUCT& m : qAsConst(mmapPending))
        list << QVariant::fromValue(m);
    return list;
}

void SystemMessagesExt::removeMessages(QDateTime qdtDateTime)
{
    qDebug().noquote() << QStringLiteral("SystemMessagesExt: removed < ") + qdtDateTime.toString();
    std::lock_guard<std::mutex> lock(mMutex);
    const int removed = m_table.removeMessages(qdtDateTime);
    // The trace row goes straight to the table: it bypasses logMessage, sends no newMessage and
    // leaves the map alone. A clean-up that removes nothing leaves no trace.
    if (removed > 0) {
        const QDateTime now = Clock::now();
        m_table.insertMessage(SysMsgsEnums::SM_SEV_TRACE, SysMsgsEnums::SM_MOD_WRENCHDECK,
                              SysMsgsEnums::SM_STATE_EVENT, SysMsgsEnums::SM_ID_LOGS_REMOVED, -1, 0,
                              QString::number(removed), 1, &now);
    }
}

void SystemMessagesExt::startCleanUpTimer()
{
    // The argument is ignored, so a null pointer is fine. This runs one clean-up at once, and the
    // timer then repeats it daily.
    timerEvent(nullptr);
    startTimer(kCleanUpIntervalMs, Qt::CoarseTimer);
}

void SystemMessagesExt::timerEvent(QTimerEvent*)
{
    // QDateTime::addMonths moves to the last valid day when the target month is shorter.
    removeMessages(Clock::now().toUTC().addMonths(-kKeepMonths));
}

void SystemMessagesExt::registerTypes()
{
    // QML must use the name SysMsgEnums from module MyLibrary 1.0.
    qmlRegisterUncreatableType<SysMsgsEnums>("MyLibrary", 1, 0, "SysMsgEnums",
                                             QStringLiteral("Can't create type: SysMsgEnums"));
    qmlRegisterUncreatableType<SystemMessagesExt>("MyLibrary", 1, 0, "SystemMessagesExt",
                                                  QStringLiteral("Can't create type: SystemMessagesExt"));
    // These registrations let the struct and the list travel through queued signal connections and
    // QVariant.
    qRegisterMetaType<SYS_MESG_STRUCT>("SYS_MSG_STRUCT");
    qRegisterMetaType<SYS_MESG_LIST>("SYS_MESG_LIST");
}
