#include "logger.h"

#include "clock.h"
#include "directlog.h"
#include "sqlquery.h"
#include "storeworker.h"
#include "tabledictionary.h"
#include "tablemessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>

#include <cstdio>
#include <cstdlib>

std::atomic<bool> Logger::logDevMessages{false};
std::atomic<bool> Logger::logDevMessagesPending{false};
const char* const Logger::rebootCommand = "reboot";

namespace {

// Not recursive; held only while a line is written and the flood counted.
// Store work (the short-log copy, the flood's reboot setting) is handed to
// the store worker after it is released: a thread never waits for the store
// under it, and the thread that logs never waits for the store at all.
QBasicMutex handlerMutex;

// The flood statics; never freed, so that threads logging while the process
// exits still find them.
struct FloodState
{
    QString lastMessage;
    quint64 lastMessageCount = 0;
};
FloodState& floodState()
{
    static FloodState* state = new FloodState;
    return *state;
}

std::atomic<bool> standardOutputOnly{false};

// The level word kept for the short log; null for debug and info.
const char* levelWord(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    default:
        return nullptr;
    }
}

QString timestamp()
{
    return Clock::now().toString(QStringLiteral("dd-MM-yy hh:mm:ss"));
}

// One line, written and flushed at once.
void writeLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeMessage(QtMsgType type, const QString& text)
{
    const char* separator = nullptr;
    switch (type) {
    case QtDebugMsg:
        separator = " Debug : ";
        break;
    case QtWarningMsg:
        separator = " Warning ";
        break;
    case QtCriticalMsg:
        separator = " Critical ";
        break;
    case QtFatalMsg:
        separator = " Fatal ";
        break;
    case QtInfoMsg:
        return;
    }
    writeLine(timestamp() + QLatin1String(separator) + text);
}

// True when this line makes a flood: then the board is to reboot.
bool checkFlood(const QString& text)
{
    FloodState& state = floodState();
    if (text != state.lastMessage) {
        state.lastMessage = text;
        state.lastMessageCount = 0;
        return false;
    }
    if (++state.lastMessageCount <= Logger::floodRepeats)
        return false;
    writeLine(timestamp() + QStringLiteral(" Message flood detected, rebooting..."));
    return true;
}

// Reads the reboot setting: store work, run by the store worker.
void rebootForFlood()
{
    TableDictionary dictionary;
    if (TableDictionary::getDictionaryValue(QStringLiteral("rebootHour")).toInt() < 0) {
        writeLine(QStringLiteral("REBOOT DISABLED!!!"));
        return;
    }
    const int status = std::system(Logger::rebootCommand);
    Q_UNUSED(status);
}

void copyToShortLog(const QString& level, const QString& text)
{
    const QString name = QCoreApplication::applicationName();
    const QDateTime at = Clock::now();
    StoreWorker::post(QStringLiteral("short log %1 %2 \"%3\"").arg(name, level, text), [name, level, text, at] {
        // While the key was still being read, every warning was handed over.
        if (!Logger::logDevMessages.load())
            return;
        if (!TableMessages::insertSystemMessage(name, level, text, at))
            writeLine(timestamp() + QStringLiteral(" Warning short log: not written: %1 %2 \"%3\"")
                                        .arg(name, level, text));
    });
}

} // namespace

void myMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Q_UNUSED(context);
    if (DirectLog::active() || standardOutputOnly.load() || QCoreApplication::closingDown()) {
        writeMessage(type, text);
        return;
    }

    // The store worker's lines come from work other threads handed over (the
    // handler's own store work among it): they are not copied (a copy that
    // fails would log again, without end), and they neither count towards a
    // flood nor break one.
    const bool inWorker = StoreWorker::isWorkerThread();
    bool flood = false;
    {
        QMutexLocker lock(&handlerMutex);
        writeMessage(type, text);
        if (!inWorker)
            flood = checkFlood(text);
    }

    const char* level = levelWord(type);
    if (level && !inWorker && (Logger::logDevMessages.load() || Logger::logDevMessagesPending.load())) {
        copyToShortLog(QLatin1String(level), text);
        // The program ends with a fatal line: its copy is written first.
        if (type == QtFatalMsg)
            StoreWorker::waitIdle(StoreWorker::stopLockWaitMs);
    }
    if (flood)
        StoreWorker::post(QStringLiteral("reboot after a message flood"), rebootForFlood);
}

namespace {

bool readLogDevMessages()
{
    TableDictionary dictionary;
    const QString value = TableDictionary::getDictionaryValue(QStringLiteral("logDevMessages"));
    return value.toLower() == QLatin1String("true");
}

} // namespace

void Logger::getLogDevMessages()
{
    logDevMessages = readLogDevMessages();
}

void Logger::getLogDevMessagesWithoutWaiting()
{
    {
        SqlQuery::NoLockWait noWait;
        const bool on = readLogDevMessages();
        if (!noWait.refused()) {
            logDevMessages = on;
            return;
        }
    }
    logDevMessagesPending = true;
    StoreWorker::post(QStringLiteral("the logDevMessages setting"), [] {
        logDevMessages = readLogDevMessages();
        logDevMessagesPending = false;
    });
}

void Logger::eventLoopEnded()
{
    standardOutputOnly = true;
}
