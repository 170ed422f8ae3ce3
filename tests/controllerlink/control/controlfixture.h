#pragma once

// Shared by the controller API tests and benchmarks: a private install tree
// with the whole database, a snapshot-socket client that reads frames and
// the rows of the extended message log.

#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "signalcounter.h"
#include "storeworker.h"
#include "tidewellpaths.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The install tree of the test process, with every table initialised.
class ControlDb
{
public:
    bool setUp(const QMap<QString, QString>& dictionary = {})
    {
        if (!m_root.isValid())
            return false;
        QSqlCipher::registerDriver();
        m_holder.reset(new TableDictionary);
        if (!DatabaseHelper::initializeDatabase())
            return false;
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            if (!TableDictionary::setDictionaryValue(it.key(), it.value()))
                return false;
        }
        return true;
    }
    const TestRoot& root() const { return m_root; }

private:
    TestRoot m_root;
    std::unique_ptr<TableDictionary> m_holder;
};

// Rows of systemMessagesExt: [msg_id, element (-1 for none), level, state,
// text], once the store worker has written what this process handed to it.
inline QList<QVariantList> messageRows(int afterId = 0)
{
    StoreWorker::waitIdle();
    QList<QVariantList> rows;
    const QVariantList all = DatabaseBase::genericGetMapList(
                                 QStringLiteral("SELECT msg_id, ifnull(element, -1), level, state, text "
                                                "FROM systemMessagesExt WHERE id > ? ORDER BY id"),
                                 QVariantList{afterId})
                                 .toList();
    for (const QVariant& r : all) {
        const QVariantList l = r.toList();
        rows << QVariantList{l.at(0).toInt(), l.at(1).toInt(), l.at(2).toInt(), l.at(3).toInt(), l.at(4).toString()};
    }
    return rows;
}

inline int lastMessageId()
{
    StoreWorker::waitIdle();
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT ifnull(max(id), 0) FROM systemMessagesExt")).toInt();
}

// A client of the snapshot socket that reads its frames: the length in
// decimal, a NUL, the UTF-8 text, a NUL.
class SnapshotClient
{
public:
    bool connect(int timeoutMs = 3000)
    {
        m_socket.connectToServer(TidewellPaths::snapshotSocket());
        return m_socket.waitForConnected(timeoutMs);
    }
    QLocalSocket& socket() { return m_socket; }

    // The next frame's text; a null array on time-out or a bad frame.
    QByteArray nextFrame(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_buffer += m_socket.readAll();
            const int nul = m_buffer.indexOf('\0');
            if (nul > 0) {
                bool ok = false;
                const int length = m_buffer.left(nul).toInt(&ok);
                if (!ok)
                    return QByteArray();
                if (m_buffer.size() >= nul + 1 + length + 1) {
                    const QByteArray text = m_buffer.mid(nul + 1, length);
                    const bool terminated = m_buffer.at(nul + 1 + length) == '\0';
                    m_buffer.remove(0, nul + 1 + length + 1);
                    return terminated ? text : QByteArray();
                }
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return QByteArray();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_buffer += m_socket.readAll();
            if (m_socket.bytesAvailable() == 0)
                m_socket.waitForReadyRead(int(qMin<qint64>(left, 20)));
            m_buffer += m_socket.readAll();
        }
    }
    QJsonObject nextDocument(int timeoutMs = 5000)
    {
        return QJsonDocument::fromJson(nextFrame(timeoutMs)).object();
    }
    // Drops what arrived so far.
    int drain()
    {
        QCoreApplication::processEvents();
        m_buffer += m_socket.readAll();
        int frames = 0;
        while (!nextFrame(0).isNull())
            ++frames;
        m_buffer.clear();
        return frames;
    }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
};
