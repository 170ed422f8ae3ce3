#include "logger.h"

#include "clock.h"
#include "directlog.h"
#include "tabledictionary.h"
#include "tablemessages.h"

#include <QCoreApplication>
#include <QMutex>

#include <cstdio>
#include <cstdlib>

std::atomic<bool> Logger::logDevMessages{false};
const char* const Logger::rebootCommand = "reboot";

namespace {

// Not recursive. A line logged by the handler's own database work never
// waits for it: Qt does not re-enter a handler on the thread that is running
// it, but writes such a line to standard error itself.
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

void checkFlood(const QString& text)
{
    FloodState& state = floodState();
    if (text != state.lastMessage) {
        state.lastMessage = text;
        state.lastMessageCount = 0;
        return;
    }
    if (++state.lastMessageCount <= Logger::floodRepeats)
        return;

    writeLine(timestamp() + QStringLiteral(" Message flood detected, rebooting..."));
    TableDictionary dictionary;
    if (TableDictionary::getDictionaryValue(QStringLiteral("rebootHour")).toInt() < 0) {
        writeLine(QStringLiteral("REBOOT DISABLED!!!"));
        return;
    }
    const int status = std::system(Logger::rebootCommand);
    Q_UNUSED(status);
}

} // namespace

void myMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Q_UNUSED(context);
    if (DirectLog::active() || standardOutputOnly.load() || QCoreApplication::closingDown()) {
        writeMessage(type, text);
        return;
    }

    QMutexLocker lock(&handlerMutex);
    writeMessage(type, text);

    const char* level = levelWord(type);
    if (level && Logger::logDevMessages.load()) {
        TableMessages table;
        TableMessages::insertSystemMessage(QCoreApplication::applicationName(), QLatin1String(level), text);
    }
    checkFlood(text);
}

void Logger::getLogDevMessages()
{
    TableDictionary dictionary;
    logDevMessages = TableDictionary::getDictionaryValue(QStringLiteral("logDevMessages")).toLower()
        == QLatin1String("true");
}

void Logger::eventLoopEnded()
{
    standardOutputOnly = true;
}
