/*
 * Rate-limits log lines by kind. due finds the kind's counter through slot, counts the call, and
 * allows a line only when none of that kind was written within the interval; it builds the " (N
 * times)" tail from the count. slot keeps the table at kMaxKinds by dropping kinds whose interval
 * is over, and when the table is still full it counts in one shared slot. The excerpt helpers
 * bound and escape the peer's bytes shown in those lines.
 */
#include "peerlog.h"

#include <QDebug>

PeerLog::PeerLog(int intervalMs)
    : m_intervalMs(intervalMs)
{
}

PeerLog::Kind& PeerLog::slot(const QString& kind, bool* shared)
{
    *shared = false;
    auto it = m_kinds.find(kind);
    if (it != m_kinds.end())
        return *it;
    // Pruning runs only when a new kind needs room, not on every call.
    if (m_kinds.size() >= kMaxKinds) {
        // A kind whose interval is over would be logged again anyway.
        for (auto old = m_kinds.begin(); old != m_kinds.end();) {
            if (old->sinceLine.elapsed() >= m_intervalMs)
                old = m_kinds.erase(old);
            else
                ++old;
        }
    }
    if (m_kinds.size() >= kMaxKinds) {
        *shared = true;
        // The shared slot has one timer and one count for all overflowing kinds, so writing a line
        // for one of them holds back the others.
        return m_shared;
    }
    return *m_kinds.insert(kind, Kind());
}

bool PeerLog::due(const QString& kind, QString* tail)
{
    bool shared = false;
    Kind& k = slot(kind, &shared);
    // The count is never reset after a line, so the tail gives a total. For example, a first line
    // is followed by four calls inside the interval (count 2 to 5); the next line after the
    // interval reads " (6 times)".
    ++k.count;
    if (k.sinceLine.isValid() && k.sinceLine.elapsed() < m_intervalMs)
        return false;
    tail->clear();
    // A kind's first line gets no count, because its timer has not been started yet.
    if (k.sinceLine.isValid())
        *tail += QStringLiteral(" (%1 times)").arg(k.count);
    if (shared)
        *tail += QStringLiteral(" (lines of other kinds held back meanwhile)");
    k.sinceLine.start();
    return true;
}

void PeerLog::write(const QString& line)
{
    qDebug().noquote() << line;
}

bool PeerLog::log(const QString& kind, const QString& detail)
{
    return logWith(kind, [&detail] { return detail; });
}

QString PeerLog::excerpt(const QByteArray& bytes, int maxBytes)
{
    // A negative maxBytes is treated as 0, so non-empty input then shows only the size suffix.
    const int n = qMin(bytes.size(), qMax(maxBytes, 0));
    QString out;
    out.reserve(n * 2 + 24);
    for (int i = 0; i < n; ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c >= 0x20 && c < 0x7F)
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    if (n < bytes.size())
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}

QString PeerLog::hexExcerpt(const char* bytes, int length, int maxBytes)
{
    const int n = qMin(length, qMax(maxBytes, 0));
    // fromRawData wraps the first n bytes without copying them, and toHex gives two digits per
    // byte, so 3 bytes become 6 characters.
    QString out = QString::fromLatin1(QByteArray::fromRawData(bytes, n).toHex());
    if (n < length)
        out += QStringLiteral("... (%1 bytes)").arg(length);
    return out;
}

QString PeerLog::hexExcerpt(const QByteArray& bytes, int maxBytes)
{
    return hexExcerpt(bytes.constData(), bytes.size(), maxBytes);
}
