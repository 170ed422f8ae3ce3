// Encrypted store: cost of open plus key, and settings-read latency while a
// second process writes statistics-like rows at 1 per second and flat out.
//   bench_database DIR            (a folder for the database; TIDEWELL_ROOT is set to it)
//   bench_database DIR writer R   (the writing process: R rows per second, 0 = flat out)
#include "bench_common.h"
#include "databasebase.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "tabledictionary.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QThread>

namespace {

// Creates the database folder if needed, then writes one passphrase line into the secrets file;
// main calls this before its first query so the encrypted store has a passphrase to open with.
void writeSecrets()
{
    QDir().mkpath(TidewellPaths::databaseDir());
    QFile f(TidewellPaths::secretsFile());
    f.open(QIODevice::WriteOnly);
    f.write("database_passphrase=t1dew3ll%\n");
}

// The writing process: inserts one statistics row per pass and never returns, so main ends it with
// kill; n numbers the rows from 0.
int writer(int rate)
{
    TableDictionary keep;
    QElapsedTimer clock;
    clock.start();
    for (qint64 n = 0;; ++n) {
        DatabaseBase::genericQuery(QStringLiteral("INSERT INTO stats VALUES(null, ?, ?, 0)"),
                                   QVariantList{QDateTime::currentDateTime().toString(Qt::ISODate), n});
        // A rate of 0 skips the pause (flat out); rate 1 sleeps 1000 ms per row. The integer
        // division gives 0 ms for rates above 1000.
        if (rate > 0)
            QThread::msleep(static_cast<unsigned long>(1000 / rate));
    }
}

// Times each single read of rebootHour in milliseconds for the given number of seconds. The 5 ms
// pause falls outside the timed part, so 3 seconds yield at most about 600 samples.
std::vector<double> readLatencies(int seconds)
{
    std::vector<double> ms;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < seconds * 1000) {
        QElapsedTimer one;
        one.start();
        TableDictionary::getDictionaryValue(QStringLiteral("rebootHour"));
        ms.push_back(one.nsecsElapsed() / 1e6);
        QThread::msleep(5);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Set before any path is looked up; the writer child gets the same DIR as argv[1], so both
    // processes use the same database.
    qputenv("TIDEWELL_ROOT", argv[1]);
    // Discards all Qt log output, so only BENCH lines reach stdout.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (argc >= 4 && QByteArray(argv[2]) == "writer")
        return writer(QByteArray(argv[3]).toInt());

    writeSecrets();
    // Starts from an empty file so the CREATE TABLE statements below do not meet existing tables.
    QFile::remove(TidewellPaths::liveDatabaseFile());
    TableDictionary keep;
    DatabaseBase::genericQuery(QStringLiteral("CREATE TABLE dictionary (id INTEGER PRIMARY KEY, name TEXT, value TEXT)"));
    DatabaseBase::genericQuery(QStringLiteral("CREATE TABLE stats (id INTEGER PRIMARY KEY, time TEXT, value INTEGER, iot_synced INTEGER)"));
    TableDictionary::setDictionaryValue(QStringLiteral("rebootHour"), QStringLiteral("2"));

    // Open plus key: each open derives the key anew.
    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        // Fetches the existing connection without opening it (false) and closes it, so each timed
        // open starts closed.
        QSqlDatabase db = QSqlDatabase::database(DatabaseBase::connectionName(), false);
        db.close();
        QElapsedTimer t;
        t.start();
        DatabaseBase::openDatabase();
        // A real read forces the keyed file to be used, so the timing covers the whole open.
        DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM dictionary"));
        opens.push_back(t.nsecsElapsed() / 1e6);
    }
    report("encrypted", "open_key", percentile(opens, 0.5), "ms");

    reportLatencies("encrypted", "read_idle", readLatencies(3));
    // First a writer at 1 row per second, then one writing flat out; each gets a fresh child
    // process.
    for (int rate : {1, 0}) {
        QProcess w;
        w.start(QCoreApplication::applicationFilePath(), {QString::fromLocal8Bit(argv[1]), "writer", QString::number(rate)});
        w.waitForStarted();
        // Gives the writer a head start so the readings fall while it is already inserting.
        QThread::msleep(300);
        reportLatencies("encrypted", rate ? "read_writer1s" : "read_writerflat", readLatencies(5));
        w.kill();
        w.waitForFinished();
    }
    return 0;
}
