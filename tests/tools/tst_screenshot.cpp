// Screen captures under an X server of the test's own: file names by page
// and day with the numbered free names, the PNG at the screen's size, a
// missing folder; the same binary run offscreen (no grab possible) shows the
// failure path and its short-log row in a private encrypted database.
#include "clock.h"
#include "ownxvfb.h"
#include "qsqlcipherdriver.h"
#include "screenshot.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "testroot.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <memory>

// Runs under the Xvfb that main starts before the QGuiApplication, so each capture has a 1024x768
// screen to grab.
class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesByDay();
    void missingFolder();
    void offscreenFails();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableDictionary> m_dictionary;
    // The shared shots folder under the root; it ends in "/" so file names are appended directly.
    QString m_folder;
};

void TestScreenshot::initTestCase()
{
    // Registered first, before anything in the test touches the encrypted database.
    QSqlCipher::registerDriver();
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_dictionary = std::make_unique<TableDictionary>();
    QVERIFY(TableMessages::initializeTable());
    m_folder = m_root->root() + QStringLiteral("/shots/");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestScreenshot::cleanupTestCase()
{
    Clock::reset();
    m_dictionary.reset();
    // The root is reset after the dictionary.
    m_root.reset();
}

void TestScreenshot::namesByDay()
{
    Screenshot shots(m_folder, QStringLiteral("Tidewell"));
    const QString page = QStringLiteral("Date & Time Settings");
    // The clock is pinned so the names carry the month and day without zero padding: March 5 gives
    // "_3_5".
    Clock::setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    for (int i = 0; i < 3; ++i)
        QVERIFY(shots.newScreenshot(page));
    // In name order "(" sorts before ".", so the numbered copies come ahead of the plain name; the
    // first call took the plain name and the next two took (1) and (2).
    QCOMPARE(QDir(m_folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"Date & Time Settings_3_5(1).png", "Date & Time Settings_3_5(2).png",
                          "Date & Time Settings_3_5.png"}));
    const QImage image(m_folder + QStringLiteral("Date & Time Settings_3_5.png"));
    QCOMPARE(image.size(), QGuiApplication::primaryScreen()->size());
    // 1024x768 is the geometry main gives the test's own Xvfb.
    QCOMPARE(image.size(), QSize(1024, 768));

    // The plain name is free again once deleted.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("Date & Time Settings_3_5.png")));
    QVERIFY(shots.newScreenshot(page));
    QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("Date & Time Settings_3_5.png")));
    // (3) must not appear, because the first free name is taken rather than the one after the
    // highest number.
    QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("Date & Time Settings_3_5(3).png")));

    Clock::setNow(QDateTime(QDate(2026, 11, 12), QTime(23, 59)));
    // The generic capture uses the name given to the constructor in place of a page title, with
    // the new date's "_11_12".
    QVERIFY(shots.newGenericScreenshot());
    QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("Tidewell_11_12.png")));
    // Puts the real clock back so later tests see real dates.
    Clock::reset();
}

void TestScreenshot::missingFolder()
{
    Screenshot shots(m_root->root() + QStringLiteral("/no-such-folder/"), QStringLiteral("Tidewell"));
    // A folder that does not exist makes the capture return false.
    QVERIFY(!shots.newScreenshot(QStringLiteral("About")));
    // A title with "/" points into a sub-folder that is not there.
    Screenshot inTree(m_folder, QStringLiteral("Tidewell"));
    QVERIFY(!inTree.newScreenshot(QStringLiteral("Backup/Restore")));
}

void TestScreenshot::offscreenFails()
{
    // Cleared first so the row counted below comes only from the child run.
    TableMessages::clearSystemMessages();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The folder also acts as the switch main checks to run offscreenChild instead of the tests.
    env.insert(QStringLiteral("TW_SCREENSHOT_CHILD"), m_folder);
    child.setProcessEnvironment(env);
    // The child's output appears in this test's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    // The exit code is the child's count of unexpected outcomes, so 0 means both captures failed
    // and no file appeared.
    QCOMPARE(child.exitCode(), 0);
    const QVariantList rows = DatabaseBase::genericGetMapList(
        QStringLiteral("SELECT name, type, msg FROM systemMessages ORDER BY id")).toList();
    // Two failed calls in the child must leave exactly one warning row, under the application name
    // the child sets.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toList(), (QVariantList{"Wrenchdeck", "Warning", "Screen capture failed"}));
}

// The offscreen child: the grab gives no picture, both calls fail, and no
// file is written.
static int offscreenChild(int argc, char** argv, const QString& folder)
{
    QSqlCipher::registerDriver();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    const int before = QDir(folder).entryList(QDir::Files).size();
    int failures = 0;
    {
        TableDictionary dictionary;
        Screenshot shots(folder, QStringLiteral("Tidewell"));
        // A true return counts as a failure, since offscreen nothing can be grabbed.
        failures += shots.newScreenshot(QStringLiteral("About")) ? 1 : 0;
        failures += shots.newGenericScreenshot() ? 1 : 0;
    }
    // Any change in the folder's file count also counts as a failure.
    failures += QDir(folder).entryList(QDir::Files).size() != before ? 1 : 0;
    return failures;
}

int main(int argc, char** argv)
{
    // Checked before Xvfb starts, so the child runs on the offscreen platform set in its
    // environment.
    const QString childFolder = QString::fromLocal8Bit(qgetenv("TW_SCREENSHOT_CHILD"));
    if (!childFolder.isEmpty())
        return offscreenChild(argc, argv, childFolder);
    OwnXvfb xvfb("1024x768x24", 96);
    if (!xvfb.isValid()) {
        fprintf(stderr, "the test's own Xvfb did not start\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshot.moc"
