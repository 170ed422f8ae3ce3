#pragma once

// Helpers of the pour program's tests: the shared database as the service
// program leaves it, log capture, and sensor files.
#include "databasebase.h"
#include "databasehelper.h"
#include "lockholder.h"
#include "tabledictionary.h"
#include "storeworker.h"
#include "tidewellpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QStringList>
#include <QThread>
#include <QVariant>

namespace PourTest {

// Every table the service program creates at its start, the system type
// ("oskan", "zemlo", "zemlogateway"; empty: none) and further settings.
inline bool prepareDatabase(const QString& systemType,
                            const QList<QPair<QString, QString>>& settings = {})
{
    DatabaseHelper helper;
    if (!DatabaseHelper::initializeDatabase())
        return false;
    bool ok = true;
    if (!systemType.isEmpty())
        ok = TableDictionary::setDictionaryValue(QStringLiteral("systemType"), systemType) && ok;
    for (const auto& s : settings)
        ok = TableDictionary::setDictionaryValue(s.first, s.second) && ok;
    return ok;
}

// The brand table of the service program's brand set-up, with rows
// (image path, position text) in this order.
inline bool setBrands(const QList<QPair<QString, QString>>& rows)
{
    DatabaseBase base;
    bool ok = DatabaseBase::genericQuery(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS brands (id INTEGER PRIMARY KEY, imageName TEXT, position TEXT)"));
    ok = DatabaseBase::genericQuery(QStringLiteral("DELETE FROM brands")) && ok;
    for (const auto& r : rows)
        ok = DatabaseBase::genericQuery(QStringLiteral("INSERT INTO brands (imageName, position) VALUES (?, ?)"),
                                        QVariantList{r.first, r.second})
             && ok;
    return ok;
}

// An installed brand picture.
inline QString brandPicture(const QString& name)
{
    return TidewellPaths::picturesSharedDir() + QStringLiteral("Brands/") + name + QStringLiteral(".png");
}

// Short-log rows [type, name, msg], oldest first, once the store worker
// has written what this process handed to it.
inline QList<QStringList> shortLog()
{
    StoreWorker::waitIdle();
    DatabaseBase base;
    QList<QStringList> rows;
    const QVariantList all = DatabaseBase::genericGetMapList(
                                 QStringLiteral("SELECT type, name, msg FROM systemMessages ORDER BY id"))
                                 .toList();
    for (const QVariant& row : all)
        rows << row.toStringList();
    return rows;
}

inline void clearShortLog()
{
    StoreWorker::waitIdle();
    DatabaseBase base;
    DatabaseBase::genericQuery(QStringLiteral("DELETE FROM systemMessages"));
}

// Writes a sensor file (creating its folder); a null text removes it.
inline bool writeFile(const QString& path, const QByteArray& text)
{
    if (text.isNull())
        return !QFile::exists(path) || QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

// Every log line of the process, with the thread that wrote it.
class LogCapture
{
public:
    struct Line
    {
        QString text;
        QThread* thread;
    };

    static LogCapture& instance()
    {
        static LogCapture capture;
        return capture;
    }

    void install() { m_previous = qInstallMessageHandler(&LogCapture::handler); }

    QList<Line> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const Line& l : lines())
            n += l.text.contains(text) ? 1 : 0;
        return n;
    }
    // The thread of the first line that contains text, or null.
    QThread* threadOf(const QString& text) const
    {
        for (const Line& l : lines())
            if (l.text.contains(text))
                return l.thread;
        return nullptr;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LogCapture& self = instance();
        {
            QMutexLocker lock(&self.m_mutex);
            self.m_lines.append({text, QThread::currentThread()});
        }
        if (self.m_previous)
            self.m_previous(type, context, text);
    }

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace PourTest

namespace PourTest {

using ::LockHolder;

} // namespace PourTest
