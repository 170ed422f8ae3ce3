#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

// The one way to log what a peer sent (a serial line, the snapshot socket, a
// wall datagram): the peer decides neither how long a line is nor how many
// lines there are. A line names its kind (what went wrong, where) and carries
// a short, escaped excerpt of the bytes. The first line of a kind is written
// at once; further ones of the same kind within the interval are only
// counted, and the next line after the interval says how many there were in
// all. So no input can repeat one line into the log handler's flood reboot
// (a run of identical lines), and a chatty peer costs at most a few lines per
// kind and interval.
//
// One object per receiver, used from that receiver's thread only.
class PeerLog
{
public:
    static constexpr int kDefaultIntervalMs = 60000;
    // Bytes of the peer's input a line shows at most.
    static constexpr int kExcerptBytes = 48;
    // Kinds kept at once; beyond them new kinds share one slot.
    static constexpr int kMaxKinds = 32;

    explicit PeerLog(int intervalMs = kDefaultIntervalMs);

    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }

    // Logs kind followed by detail, or counts it (see above); true when a
    // line was written. The kind must not carry unbounded peer text.
    bool log(const QString& kind, const QString& detail = QString());
    // The same, with the detail made by makeDetail() only when the line is
    // written: a line that is only counted costs no excerpt.
    template <typename MakeDetail>
    bool logWith(const QString& kind, MakeDetail makeDetail)
    {
        QString tail;
        if (!due(kind, &tail))
            return false;
        write(kind + makeDetail() + tail);
        return true;
    }

    // At most maxBytes of bytes: printable ASCII as it is (a backslash
    // doubled), every other byte as \xNN, line feeds as \n; a longer input
    // ends in "... (N bytes)".
    static QString excerpt(const QByteArray& bytes, int maxBytes = kExcerptBytes);
    // The same as lower-case hex digits without separators.
    static QString hexExcerpt(const QByteArray& bytes, int maxBytes = kExcerptBytes);
    static QString hexExcerpt(const char* bytes, int length, int maxBytes = kExcerptBytes);

private:
    struct Kind
    {
        quint64 count = 0;
        QElapsedTimer sinceLine;
    };
    // Where a kind is counted: its own slot, or the shared one when the
    // table is full of kinds logged within the interval.
    Kind& slot(const QString& kind, bool* shared);
    // Counts a line of kind; true when it is to be written, with what goes
    // after its detail in tail.
    bool due(const QString& kind, QString* tail);
    static void write(const QString& line);

    int m_intervalMs;
    QHash<QString, Kind> m_kinds;
    Kind m_shared;
};
