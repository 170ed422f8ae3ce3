/*
 * Keeps the text of log messages in the default, qml and js categories under a mutex, then passes
 * every message on to the previously installed handler. install() records that handler once.
 * lines(), clear() and contains() read or reset the kept text under the same lock, so threads may
 * log while a test checks.
 */
#pragma once
// The process's own log lines (default category only), kept for checks,
// and handed on to the previous handler.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace LogCapture {
inline QMutex g_lock;
inline QStringList g_lines;
inline QtMessageHandler g_previous = nullptr;

inline void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A message with no category counts as default.
    const char* category = context.category ? context.category : "default";
    if (qstrcmp(category, "default") == 0 || qstrcmp(category, "qml") == 0 || qstrcmp(category, "js") == 0) {
        QMutexLocker lock(&g_lock);
        g_lines.append(text);
    }
    if (g_previous)
        g_previous(type, context, text);
}

inline void install()
{
    const QtMessageHandler current = qInstallMessageHandler(handler);
    // Skips saving itself when install() runs twice, which would otherwise make handler call
    // itself forever.
    if (current != handler)
        g_previous = current;
}

inline QStringList lines()
{
    QMutexLocker lock(&g_lock);
    // Returns a copy, so the caller iterates without holding the lock.
    return g_lines;
}

inline void clear()
{
    QMutexLocker lock(&g_lock);
    g_lines.clear();
}

inline bool contains(const QString& text)
{
    QMutexLocker lock(&g_lock);
    for (const QString& line : g_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}
} // namespace LogCapture
