// Throughput of the message handler with 8 and 2 threads logging at once,
// in lines per second and as a ratio to the bare write of the same lines
// (format, write, flush under one mutex; stack "logbare"). Standard output
// goes to a file while the threads log, which is then checked for whole
// lines. Prints "BENCH <stack>.<name> <value> <unit>" lines.
#include "logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

const int kLinesPerRun = 200000;
const QByteArray kPayload(80, 'x');

double runThreads(int threads, const std::function<void(int, int)>& logLine)
{
    std::vector<std::unique_ptr<QThread>> workers;
    const int perThread = kLinesPerRun / threads;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(QThread::create([t, perThread, &logLine] {
            for (int n = 0; n < perThread; ++n)
                logLine(t, n);
        }));
    QElapsedTimer timer;
    timer.start();
    for (auto& w : workers)
        w->start();
    for (auto& w : workers)
        w->wait();
    return kLinesPerRun / (timer.nsecsElapsed() / 1e9);
}

std::mutex bareMutex;
void bareLine(int t, int n)
{
    std::lock_guard<std::mutex> lock(bareMutex);
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yy hh:mm:ss")).toUtf8()
        + " Debug : thread " + QByteArray::number(t) + " line " + QByteArray::number(n) + ' ' + kPayload + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void handlerLine(int t, int n)
{
    qDebug("thread %d line %d %s", t, n, kPayload.constData());
}

// Lines of the handler's runs that are not whole.
int brokenLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression whole(QStringLiteral(
        "^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Debug : thread \\d+ line \\d+ x{80}\n$"));
    int broken = 0;
    while (!f.atEnd()) {
        if (!whole.match(QString::fromUtf8(f.readLine())).hasMatch())
            ++broken;
    }
    return broken;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int savedStdout = dup(STDOUT_FILENO);

    QByteArray results = "BASELINE logbare log\n";
    for (int threads : {8, 2}) {
        const QString bareFile = dir.filePath(QStringLiteral("bare.log"));
        const QString handlerFile = dir.filePath(QStringLiteral("handler.log"));

        std::freopen(qPrintable(bareFile), "w", stdout);
        const double bare = runThreads(threads, bareLine);

        std::freopen(qPrintable(handlerFile), "w", stdout);
        qInstallMessageHandler(myMessageHandler);
        const double handler = runThreads(threads, handlerLine);
        qInstallMessageHandler(nullptr);
        std::fflush(stdout);

        const QByteArray name = "threads" + QByteArray::number(threads);
        results += "BENCH logbare." + name + "_lines_per_s " + QByteArray::number(bare, 'f', 0) + " lines/s\n";
        results += "BENCH log." + name + "_lines_per_s " + QByteArray::number(handler, 'f', 0) + " lines/s\n";
        results += "BENCH log." + name + "_broken_lines " + QByteArray::number(brokenLines(handlerFile)) + " lines\n";
    }
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    std::fwrite(results.constData(), 1, size_t(results.size()), stdout);
    return 0;
}
