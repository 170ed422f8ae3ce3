#include "zemloerrorlogcursor.h"

#include "zemloenums.h"

#include <QDebug>

namespace {

template <typename E>
QString enumText(E value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace

bool ZemloErrorLogCursor::walk(const Reader& read, QVector<ZEMLO_ERROR_CLASS>& log)
{
    std::set<int> pending = m_uncleared;
    int index = m_nextIndex;
    bool followPending = false;
    bool result = true;

    for (int n = 0; n < kSlots; ++n) {
        if (followPending) {
            if (pending.empty())
                break;
            index = *pending.begin();
        }
        ZEMLO_ERROR_CLASS entry;
        const Read got = read(index, entry);
        if (got == Read::Failed) {
            result = false;
            break;
        }
        if (got == Read::Empty) {
            // An empty slot ends the log; on a later walk the next entry
            // will be written there, and the entries last seen uncleared
            // are still to be read again.
            if (m_firstRun || followPending)
                break;
            m_nextIndex = index;
            if (pending.empty())
                break;
            followPending = true;
            continue;
        }
        if (entry.clearTime.isNull())
            m_uncleared.insert(index);
        else
            m_uncleared.erase(index);

        if (m_firstRun) {
            // The next entry goes to the slot after the newest one.
            if (m_lastTime.isNull() || !(entry.setTime < m_lastTime))
                m_nextIndex = index % kSlots + 1;
        } else if (!m_lastTime.isNull() && entry.setTime < m_lastTime) {
            // The walk has reached entries known before (the oldest slot,
            // where the next entry will be written): from here on only the
            // ones still uncleared are read again.
            if (!followPending)
                m_nextIndex = index;
            if (pending.empty())
                break;
            followPending = true;
            if (pending.count(index) == 0)
                continue;
        }

        pending.erase(index);
        if (m_lastTime.isNull() || m_lastTime < entry.setTime)
            m_lastTime = entry.setTime;
        log.append(entry);
        qDebug().noquote() << QStringLiteral("ZemloCom::getErrorLog APPEND %1 = %2 : %3 - %4")
                                  .arg(index)
                                  .arg(enumText(entry.error), entry.setTime.toString(), entry.clearTime.toString());
        index = index % kSlots + 1;
    }
    m_firstRun = false;
    return result;
}

void ZemloErrorLogCursor::reset()
{
    m_lastTime = QDateTime();
    m_uncleared.clear();
    m_nextIndex = 1;
    m_firstRun = true;
}
