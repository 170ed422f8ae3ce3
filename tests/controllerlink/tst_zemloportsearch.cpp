// The search for the controller among the serial ports, as a table of port
// lists: the saved port first, the merchandiser's port left out (whatever
// its spelling), the first answer ends the search, a stop ends it before the
// next try, and the ports named in TIDEWELL_EXTRA_SERIAL_PORTS are tried
// after the system's own when no lister is set.
#include "zemloportsearch.h"

#include <QtTest>

class TestZemloPortSearch : public QObject
{
    Q_OBJECT

private slots:
    void search_data()
    {
        QTest::addColumn<bool>("system");         // no lister: the system's ports
        QTest::addColumn<QStringList>("ports");   // of the lister
        QTest::addColumn<QByteArray>("extra");    // TIDEWELL_EXTRA_SERIAL_PORTS
        QTest::addColumn<QString>("excluded");    // the merchandiser's port
        QTest::addColumn<QString>("saved");       // zemloUiPort
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<int>("stopAfter");       // tries before a stop; -1 none
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QString>("found");

        const QStringList abc{"ttyS0", "ttyS1", "ttyUSB0"};
        QTest::newRow("saved first, none answers")
            << false << abc << QByteArray() << QString() << "ttyUSB0" << QStringList() << -1
            << QStringList{"ttyUSB0", "ttyS0", "ttyS1"} << QString();
        QTest::newRow("saved port gone")
            << false << abc << QByteArray() << QString() << "ttyACM0" << QStringList{"ttyS1"} << -1
            << QStringList{"ttyS0", "ttyS1"} << "ttyS1";
        QTest::newRow("first answer ends the search")
            << false << abc << QByteArray() << QString() << QString() << QStringList{"ttyS0", "ttyUSB0"} << -1
            << QStringList{"ttyS0"} << "ttyS0";
        QTest::newRow("merchandiser's port left out, also when saved")
            << false << abc << QByteArray() << "/dev/ttyS1" << "ttyS1" << QStringList{"ttyS1"} << -1
            << QStringList{"ttyS0", "ttyUSB0"} << QString();
        QTest::newRow("no ports") << false << QStringList() << QByteArray() << QString() << "ttyS0"
                                  << QStringList() << -1 << QStringList() << QString();
        QTest::newRow("stop before the next try")
            << false << abc << QByteArray() << QString() << QString() << QStringList{"ttyS1"} << 1
            << QStringList{"ttyS0"} << QString();
        // Only character devices count; /dev/null and /dev/zero stand in
        // for pseudo-terminals.
        QTest::newRow("extra ports after the system's")
            << true << QStringList() << QByteArray("/dev/null:/nonexistent/tty:/dev/zero") << QString()
            << QString() << QStringList() << -1 << QStringList{"/dev/null", "/dev/zero"} << QString();
        QTest::newRow("extra port saved, merchandiser's extra port left out")
            << true << QStringList() << QByteArray("/dev/null:/dev/zero") << "/dev/null" << "/dev/zero"
            << QStringList{"/dev/zero"} << -1 << QStringList{"/dev/zero"} << "/dev/zero";
    }

    void search()
    {
        QFETCH(bool, system);
        QFETCH(QStringList, ports);
        QFETCH(QByteArray, extra);
        QFETCH(QString, excluded);
        QFETCH(QString, saved);
        QFETCH(QStringList, answering);
        QFETCH(int, stopAfter);
        QFETCH(QStringList, tried);
        QFETCH(QString, found);

        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", extra);
        ZemloPortSearch search;
        if (!system)
            search.setLister([ports] { return ports; });
        search.exclude(excluded);

        QStringList seen;
        const QString result = search.search(
            saved, false,
            [&](const QString& port) {
                seen << port;
                return answering.contains(port);
            },
            [&] { return stopAfter >= 0 && seen.size() >= stopAfter; });
        if (system) {
            // The machine's own serial ports are not known here: only the
            // extra ones are compared, after checking their place.
            const QStringList extras = QString::fromLatin1(extra).split(QLatin1Char(':'));
            if (!saved.isEmpty())
                QVERIFY(!seen.isEmpty() && seen.first() == saved);
            QStringList mine;
            for (const QString& p : qAsConst(seen)) {
                if (extras.contains(p))
                    mine << p;
                else if (saved.isEmpty())
                    QVERIFY2(mine.isEmpty(), "a system port after an extra one");
            }
            seen = mine;
        }
        QCOMPARE(seen, tried);
        QCOMPARE(result, found);
        qunsetenv("TIDEWELL_EXTRA_SERIAL_PORTS");
    }

    void orderKeepsTheRest()
    {
        QCOMPARE(ZemloPortSearch::searchOrder({"a", "b", "c", "d"}, "c"), (QStringList{"c", "a", "b", "d"}));
        QCOMPARE(ZemloPortSearch::searchOrder({"a", "b"}, QString()), (QStringList{"a", "b"}));
        QVERIFY(ZemloPortSearch::samePort("ttyS1", "/dev/ttyS1"));
        QVERIFY(!ZemloPortSearch::samePort(QString(), QString()));
        QVERIFY(!ZemloPortSearch::samePort("ttyS1", "/tmp/ttyS1"));
    }
};

QTEST_GUILESS_MAIN(TestZemloPortSearch)
#include "tst_zemloportsearch.moc"
