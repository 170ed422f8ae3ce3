// The media-feed poll against a scripted feed server on 127.0.0.1 and the
// video player (a test peer owning its bus name on a private bus), and the
// feed test with the CMS folders it empties.
#include "databasehelper.h"
#include "event.h"
#include "httpstub.h"
#include "peakmemory.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "programlog.h"
#include "qmlnetinfocontroller.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QtTest>

#include <memory>

namespace {
// Poll period in ms, handed to setTimings with the transfer time-out below it.
const int kPeriodMs = 150;
const int kTimeOutMs = 1500;

// Creates or truncates the file with one byte; true only if both the open and the write succeed.
bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}
} // namespace

class TestLumoraPoll : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseHelper> m_db;
    PeerProcess m_reelcast;
    HttpStub m_http;

    // Writes the switch value and the URL into the dictionary; a failed QVERIFY here marks the
    // test failed but returns only from this helper.
    void setFeed(const QString& enabled, const QString& url)
    {
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("lumoraEnabled"), enabled));
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("lumoraUrl"), url));
    }
    // Waits until the controller has run `count` further checks.
    static bool waitChecks(const QMLNetInfoController& c, int count)
    {
        // The target counts from the checks already done, so it waits for new checks, up to 30 s.
        const int target = c.checksDone() + count;
        return QTest::qWaitFor([&] { return c.checksDone() >= target; }, 30000);
    }
    // Hand-overs of url the video player got so far (all calls read up to
    // a ping's answer, so the bus has routed everything sent before).
    int handOvers(const QString& url)
    {
        QStringList lines;
        // A failed sync gives -1, which no count check accepts.
        if (!m_reelcast.sync(&lines))
            return -1;
        return lines.count(QStringLiteral("call setPlaylist ") + url);
    }

private slots:
    void initTestCase()
    {
        // The cipher driver is registered and the application name set before the database is
        // opened; TableDictionary writes go to that database.
        QSqlCipher::registerDriver();
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        m_db = std::make_unique<DatabaseHelper>();
        QVERIFY(DatabaseHelper::initializeDatabase());
        QVERIFY(m_reelcast.start({"--own", "reelcast"}));
        QVERIFY(Event::getInstance());
        QVERIFY(m_http.listen());
        QMLNetInfoController::setTimings(50, kPeriodMs, kTimeOutMs);
        // The scripted answers: /good returns 200 with the MRSS marker, /error returns 500 with
        // the marker, and /missing returns 200 with "does not exist". /silent has an empty body
        // and its last flag set.
        m_http.set("/good", {200, "<rss xmlns:media=\"http://search.yahoo.com/mrss/\">MRSS</rss>", 0, false});
        m_http.set("/error", {500, "MRSS but the server failed", 0, false});
        m_http.set("/missing", {200, "MRSS feed does not exist", 0, false});
        m_http.set("/silent", {200, "", 0, true});
    }

    void switchIsOffUntilSet()
    {
        QMLNetInfoController c;
        // A new controller neither polls nor has a check scheduled; clearing the switch stops
        // polling but keeps the check scheduled.
        QVERIFY(!c.pollSwitch());
        QVERIFY(!c.checkScheduled());
        c.setDoLumoraCheck();
        QVERIFY(c.pollSwitch());
        QVERIFY(c.checkScheduled());
        c.setNoLumoraCheck();
        QVERIFY(!c.pollSwitch());
        QVERIFY(c.checkScheduled());
    }

    void disabledFeedSendsNothingButKeepsPolling()
    {
        setFeed(QStringLiteral("0"), m_http.url(QStringLiteral("/good")));
        const int before = m_http.requests("/good");
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        // With "0", checks keep running but send no request.
        QVERIFY(waitChecks(c, 2));
        QCOMPARE(m_http.requests("/good"), before);
        QVERIFY(c.checkScheduled());
        // Only "1" switches it on; the running chain picks it up.
        setFeed(QStringLiteral("true"), m_http.url(QStringLiteral("/good")));
        QVERIFY(waitChecks(c, 2));
        QCOMPARE(m_http.requests("/good"), before);
        setFeed(QStringLiteral("1"), m_http.url(QStringLiteral("/good")));
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requests("/good") > before, 30000);
    }

    void goodFeedHandedOverAtEveryCheck()
    {
        const QString url = m_http.url(QStringLiteral("/good"));
        setFeed(QStringLiteral("1"), url);
        // Cleared so only this test's hand-overs are counted.
        m_reelcast.clear();
        ProgramLog log;
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 3));
        // Read before the switch is cleared, so the count matches the log lines exactly.
        const int checks = c.checksDone();
        c.setNoLumoraCheck();
        QVERIFY(handOvers(url) >= 3);
        // Each check's hand-over is in the program's log file.
        QCOMPARE(log.count(QStringLiteral(" Debug : Sending new Lumora playlist to reelcast")), checks);
    }

    void errorStatusWithMarkerIsHandedOver()
    {
        const QString url = m_http.url(QStringLiteral("/error"));
        setFeed(QStringLiteral("1"), url);
        m_reelcast.clear();
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 1));
        c.setNoLumoraCheck();
        QVERIFY(handOvers(url) >= 1);
        // The poll hands a 500 answer over when it carries the marker, yet the feed test rejects
        // it.
        QVERIFY(!c.testURL(url));
    }

    void doesNotExistIsNeverHandedOver()
    {
        const QString url = m_http.url(QStringLiteral("/missing"));
        setFeed(QStringLiteral("1"), url);
        m_reelcast.clear();
        const int before = m_http.requests("/missing");
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 2));
        c.setNoLumoraCheck();
        // The URL is requested at each check but never handed over.
        QVERIFY(m_http.requests("/missing") >= before + 2);
        QCOMPARE(handOvers(url), 0);
        QVERIFY(!c.testURL(url));
    }

    void noRequestsAfterSwitchCleared()
    {
        setFeed(QStringLiteral("1"), m_http.url(QStringLiteral("/good")));
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 1));
        c.setNoLumoraCheck();
        // After clearing, further checks run without any request while the check stays scheduled.
        const int before = m_http.totalRequests();
        QVERIFY(waitChecks(c, 3));
        QCOMPARE(m_http.totalRequests(), before);
        QVERIFY(c.checkScheduled());
        // Set again: the one chain restarts and sends.
        c.setDoLumoraCheck();
        QTRY_VERIFY_WITH_TIMEOUT(m_http.totalRequests() > before, 30000);
    }

    void silentServerDoesNotEndTheChain()
    {
        setFeed(QStringLiteral("1"), m_http.url(QStringLiteral("/silent")));
        const int before = m_http.requests("/silent");
        QMLNetInfoController c;
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 1));
        QVERIFY(m_http.requests("/silent") > before);
        // The silent answer does not stop the chain, and the chain picks up a new URL from the
        // dictionary at its next check.
        QVERIFY(c.checkScheduled());
        const QString good = m_http.url(QStringLiteral("/good"));
        setFeed(QStringLiteral("1"), good);
        m_reelcast.clear();
        QVERIFY(waitChecks(c, 1));
        c.setNoLumoraCheck();
        QVERIFY(handOvers(good) >= 1);
    }

    void feedTestEmptiesFoldersOnlyOnSuccess()
    {
        const QString cms = TidewellPaths::videosCmsDir();
        const QString tmp = TidewellPaths::videosCmsTmpDir();
        QVERIFY(QDir().mkpath(tmp));
        QVERIFY(QDir().mkpath(cms + "keep-folder"));
        auto lay = [&] {
            QVERIFY(touch(cms + "a.mp4"));
            QVERIFY(touch(cms + ".hidden"));
            QVERIFY(touch(tmp + "part.mp4"));
            QFile::remove(cms + "link");
            QFile::remove(cms + "dirlink");
            QVERIFY(QFile::link(cms + "a.mp4", cms + "link"));
            QVERIFY(QFile::link(cms + "keep-folder", cms + "dirlink"));
        };
        lay();
        QMLNetInfoController c;
        QVERIFY(!c.testURL(m_http.url(QStringLiteral("/missing"))));
        QVERIFY(!c.testURL(m_http.url(QStringLiteral("/error"))));
        QVERIFY(!c.testURL(QStringLiteral("http://127.0.0.1:1/")));
        // isSymLink() is tested as well because exists() follows the link.
        for (const QString& f : {cms + "a.mp4", cms + "link", cms + "dirlink", tmp + "part.mp4"})
            QVERIFY2(QFileInfo(f).isSymLink() || QFileInfo::exists(f), qPrintable(f));

        // A good feed empties the CMS files and links and the temporary files, while the
        // sub-folder, the temporary folder itself and the hidden file remain.
        QVERIFY(c.testURL(m_http.url(QStringLiteral("/good"))));
        QVERIFY(!QFileInfo::exists(cms + "a.mp4"));
        QVERIFY(!QFileInfo(cms + "link").isSymLink());
        QVERIFY(!QFileInfo(cms + "dirlink").isSymLink());
        QVERIFY(!QFileInfo::exists(tmp + "part.mp4"));
        QVERIFY(QFileInfo(cms + "keep-folder").isDir());
        QVERIFY(QFileInfo(tmp).isDir());
        QVERIFY(QFileInfo::exists(cms + ".hidden"));
    }

    // A good feed that trickles (a byte every 0.5 s, the transfer time-out
    // never reached), one of 200 MB, one that never ends and one chunk that
    // declares 0x7fffffff bytes (the feed's markers first): the feed test
    // fails within a bound, holding a few MB of the body at most, and the
    // poll's check ends as well, hands nothing over and goes on.
    void boundedFeed_data()
    {
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<qint64>("streamBytes");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<bool>("chunked");
        const qint64 mb = 1024 * 1024;
        QTest::newRow("trickling") << 500 << qint64(0) << false << false;
        QTest::newRow("200 MB") << 0 << 200 * mb << false << false;
        QTest::newRow("endless") << 0 << 256 * mb << true << false;
        QTest::newRow("one chunk of 0x7fffffff bytes") << 0 << qint64(0x7fffffff) << false << true;
    }
    void boundedFeed()
    {
        QFETCH(int, trickleMs);
        QFETCH(qint64, streamBytes);
        QFETCH(bool, endless);
        QFETCH(bool, chunked);
        // The marker comes first and the body is padded to 40 bytes with spaces; the row's fields
        // then set how it is streamed.
        HttpStub::Script script{200, QByteArray("<rss>MRSS</rss>").leftJustified(40, ' '), 0, false};
        script.trickleMs = trickleMs;
        script.streamBytes = streamBytes;
        script.endless = endless;
        script.chunked = chunked;
        m_http.set("/bounded", script);
        const QString url = m_http.url(QStringLiteral("/bounded"));
        m_reelcast.clear();
        QMLNetInfoController c;
        {
            // Measured only around testURL; a second measure below covers the poll.
            const PeakMemory memory;
            QVERIFY(memory.isValid());
            QElapsedTimer t;
            t.start();
            const bool answer = c.testURL(url);
            const qint64 ms = t.elapsed();
            QVERIFY2(ms < 15000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
            // The limit is given in kB: 64 MB for the chunked row, 100 MB for the others.
            QVERIFY2(memory.grownKb() < (chunked ? 64 : 100) * 1024,
                     qPrintable(QStringLiteral("peak up by %1 kB").arg(memory.grownKb())));
            QVERIFY(!answer);
        }
        setFeed(QStringLiteral("1"), url);
        const int before = m_http.requests("/bounded");
        const PeakMemory memory;
        QElapsedTimer t;
        t.start();
        c.setDoLumoraCheck();
        QVERIFY(waitChecks(c, 1));
        const qint64 ms = t.elapsed();
        c.setNoLumoraCheck();
        QVERIFY2(ms < 15000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QVERIFY2(memory.grownKb() < (chunked ? 64 : 100) * 1024,
                 qPrintable(QStringLiteral("peak up by %1 kB").arg(memory.grownKb())));
        // The poll requested the feed, handed nothing over and still has a check scheduled.
        QVERIFY(m_http.requests("/bounded") > before);
        QCOMPARE(handOvers(url), 0);
        QVERIFY(c.checkScheduled());
    }

    void feedTestFailsOnSilentServer()
    {
        QMLNetInfoController c;
        QVERIFY(!c.testURL(m_http.url(QStringLiteral("/silent"))));
    }
};

int main(int argc, char** argv)
{
    // Given argc and argv before any application object exists.
    PrivateBus::ensure(argc, argv);
    // Offscreen only when no platform is given, so a caller can still choose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestLumoraPoll test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lumorapoll.moc"
