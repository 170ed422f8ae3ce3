// store-helper: the second process of the store tests and of
// scripts/crash-test-store. Runs on the install tree named by TIDEWELL_ROOT.
//
//   store-helper init                 initializeDatabase
//   store-helper write TAG [COUNT [PAUSEMS]]
//                                     inserts short-log rows "TAG-<n>" (name
//                                     "crash"), printing "committed TAG-<n>"
//                                     after each, pausing PAUSEMS between
//                                     rows; COUNT -1 or none: for ever
//   store-helper check FILE...        integrity_check "ok" and every row the
//                                     files report committed is present
//   store-helper log SCENARIO ...     logs through the message handler
#include "clock.h"
#include "databasehelper.h"
#include "defaultsdatabase.h"
#include "logger.h"
#include "qsqlcipherdriver.h"
#include "tablemessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int init()
{
    DatabaseHelper helper;
    return DatabaseHelper::initializeDatabase() ? 0 : 1;
}

int write(const QString& tag, qint64 count, int pauseMs)
{
    TableMessages table;
    for (qint64 n = 0; count < 0 || n < count; ++n) {
        const QString row = QStringLiteral("%1-%2").arg(tag).arg(n);
        if (!TableMessages::insertSystemMessage(QStringLiteral("crash"), QStringLiteral("Message"), row))
            return 1;
        std::printf("committed %s\n", qPrintable(row));
        std::fflush(stdout);
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
    }
    return 0;
}

int check(const QStringList& files)
{
    TableMessages table;
    const QVariantList integrity = DatabaseBase::genericGetColumnList(QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QVariantList{QStringLiteral("ok")}) {
        std::printf("integrity_check: %s\n", qPrintable(QVariant(integrity).toStringList().join(QLatin1Char(' '))));
        return 1;
    }
    QSet<QString> stored;
    const QVariantList rows = DatabaseBase::genericGetColumnList(
        QStringLiteral("SELECT msg FROM systemMessages WHERE name = 'crash'"));
    for (const QVariant& row : rows)
        stored.insert(row.toString());

    static const QRegularExpression line(QStringLiteral("^committed (\\S+)\n$"));
    int committed = 0;
    int missing = 0;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const auto match = line.match(QString::fromUtf8(file.readLine()));
            if (!match.hasMatch())
                continue; // a line cut by the kill was not reported whole
            ++committed;
            if (!stored.contains(match.captured(1))) {
                std::printf("missing row %s\n", qPrintable(match.captured(1)));
                ++missing;
            }
        }
    }
    std::printf("integrity ok, %d committed rows, %d missing\n", committed, missing);
    return missing == 0 ? 0 : 1;
}

// Log scenarios; the handler is installed as the service program does it.
int log(int argc, char** argv)
{
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    if (scenario == QLatin1String("format") || scenario == QLatin1String("fatal"))
        Clock::setNow(QDateTime(QDate(2003, 2, 1), QTime(4, 5, 6)));

    qInstallMessageHandler(myMessageHandler);
    Logger::getLogDevMessages();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    const QStringList args = QCoreApplication::arguments().mid(3);

    if (scenario == QLatin1String("format")) {
        qDebug("BEGIN");
        qDebug("plain debug");
        qInfo("an info line");
        qWarning("a warning");
        qCritical("a critical");
        qDebug("END");
    } else if (scenario == QLatin1String("fatal")) {
        qFatal("a fatal");
    } else if (scenario == QLatin1String("repeat")) {
        // repeat COUNT TEXT: COUNT identical lines in a row
        const int count = args.value(0).toInt();
        const QByteArray text = args.value(1).toUtf8();
        qDebug("before the repeats");
        for (int i = 0; i < count; ++i)
            qDebug("%s", text.constData());
    } else if (scenario == QLatin1String("threads")) {
        // threads THREADS LINES: every thread logs its own numbered lines
        const int threads = args.value(0).toInt();
        const int lines = args.value(1).toInt();
        const QByteArray payload(100, 'x');
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([t, lines, payload] {
                for (int n = 0; n < lines; ++n)
                    qDebug("thread %d line %d %s", t, n, payload.constData());
            }));
        }
        for (auto& w : workers)
            w->start();
        for (auto& w : workers)
            w->wait();
    } else if (scenario == QLatin1String("lines")) {
        // lines TEXT...: a warning, a critical and a debug line of each text
        for (const QString& text : args) {
            qWarning("%s", qUtf8Printable(text));
            qCritical("%s", qUtf8Printable(QStringLiteral("critical ") + text));
            qDebug("%s", qUtf8Printable(QStringLiteral("debug ") + text));
        }
    } else if (scenario == QLatin1String("transaction")) {
        // This thread holds a write transaction while a second thread's
        // warning waits in the handler for it; then this thread logs.
        TableMessages table;
        DatabaseBase::openDatabase();
        {
            DefaultsDatabase::WriteTransaction transaction;
            std::unique_ptr<QThread> other(QThread::create([] { qWarning("waits for the transaction"); }));
            other->start();
            QThread::msleep(300);
            qDebug("logged inside the transaction");
            transaction.commit();
            other->wait();
        }
    } else if (scenario == QLatin1String("locked")) {
        // Started, it waits for a line on standard input (another program
        // has locked the store meanwhile); then a warning (copied to the
        // short log), a second thread's line and this thread's next line;
        // then the end waits for another line (the lock gone).
        std::printf("ready\n");
        std::fflush(stdout);
        std::getchar();
        qWarning("a warning during the lock");
        std::unique_ptr<QThread> other(QThread::create([] { qDebug("another thread's line"); }));
        other->start();
        other->wait();
        qDebug("the next line");
        std::getchar();
    } else if (scenario == QLatin1String("afterloop")) {
        qWarning("before the end of the event loop");
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        Logger::eventLoopEnded();
        qWarning("after the end of the event loop");
    } else {
        return 2;
    }
    qDebug("DONE");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QSqlCipher::registerDriver();
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("log") && argc > 2)
        return log(argc, argv);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(2);
    if (command == QLatin1String("init"))
        return init();
    if (command == QLatin1String("write") && !args.isEmpty())
        return write(args.at(0), args.size() > 1 ? args.at(1).toLongLong() : -1, args.value(2).toInt());
    if (command == QLatin1String("check"))
        return check(args);
    std::fprintf(stderr, "usage: store-helper init | write TAG [COUNT [PAUSEMS]] | check FILE... | log SCENARIO ...\n");
    return 2;
}
