// The playlist tables on a real encrypted database: the start-up restore of
// missing tables (in order, stopping at a failing one), the restore of the
// defaults, the look-ups and the writers with names that would break
// statement text.
#include "qsqlcipherdriver.h"
#include "tableplaylist.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// Order matters: initializeTable is expected to restore missing tables in this order and stop at
// the first that fails, which is checked index by index below.
const QStringList kTables = {"playlist", "playlistFiles", "playlistFilesExtInfo", "playlistStatistics",
                             "playlistDownload"};

// Each result row is itself a QVariantList of column values, so a single count is read with
// value(0).toList().value(0).
QVariantList rows(const QString& sql, const QVariantList& values = {})
{
    return DatabaseBase::genericGetMapList(sql, values).toList();
}

// Runs SQL on the install tree's (plain) defaults database.
bool onDefaults(const QString& sql)
{
    // True only when the sqlcipher tool run by TestRoot exits with 0; the tests use it to damage
    // the defaults database so that a restore from it fails.
    return TestRoot::run(QStringLiteral("sqlcipher"), {TidewellPaths::defaultsDatabaseFile(), sql}) == 0;
}

bool putBackDefaults()
{
    // Undoes any damage from onDefaults by copying the build directory's defaults file over it;
    // the remove comes first because QFile::copy does not overwrite an existing file.
    const QString file = TidewellPaths::defaultsDatabaseFile();
    QFile::remove(file);
    return QFile::copy(TestRoot::buildDir() + QStringLiteral("/tidewell_defaults.db"), file);
}

} // namespace

class TestTablePlaylist : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    // Created once in initTestCase, ahead of initializeTable, and held for every case.
    std::unique_ptr<TablePlaylist> m_table;

private slots:
    void initTestCase()
    {
        // Registers the SQLCipher driver first, before the test root and the table that use the
        // encrypted database are built.
        QSqlCipher::registerDriver();
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        m_table = std::make_unique<TablePlaylist>();
        QVERIFY(TablePlaylist::initializeTable());
    }

    void init()
    {
        // Each case starts from the pristine defaults file, with any dropped table recreated from
        // it and the playlist tables reset, so no case depends on another's inserts or drops.
        QVERIFY(putBackDefaults());
        for (const QString& t : kTables)
            QVERIFY(DatabaseBase::genericTableExists(t) || DatabaseBase::genericRestoreTable(t));
        QVERIFY(TablePlaylist::restoreTableDefaults());
    }

    void initializeRestoresMissingTablesInOrder()
    {
        for (const QString& t : kTables)
            QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE %1").arg(t)));
        // The fourth cannot be restored: the first three come back, the
        // fifth is not looked at.
        QVERIFY(onDefaults(QStringLiteral("DROP TABLE playlistStatistics;")));
        // Expected to fail because playlistStatistics, fourth in kTables, no longer exists in the
        // defaults; the loop then expects the first three restored and the last two still missing.
        QVERIFY(!TablePlaylist::initializeTable());
        const QList<bool> expected = {true, true, true, false, false};
        for (int i = 0; i < kTables.size(); ++i)
            QCOMPARE(DatabaseBase::genericTableExists(kTables.at(i)), expected.at(i));

        QVERIFY(putBackDefaults());
        QVERIFY(TablePlaylist::initializeTable());
        for (const QString& t : kTables)
            QVERIFY2(DatabaseBase::genericTableExists(t), qPrintable(t));
        // Present tables are kept as they are.
        QVERIFY(TablePlaylist::insertPlayList(QStringLiteral("kept")));
        // A second start with every table present still returns true, and the count of exactly 1
        // shows the 'kept' row was neither removed nor duplicated.
        QVERIFY(TablePlaylist::initializeTable());
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM playlist WHERE name = 'kept'")).value(0).toList().value(0).toInt(), 1);
    }

    void restoreDefaults()
    {
        QVERIFY(TablePlaylist::insertPlayList(QStringLiteral("extra")));
        QVERIFY(TablePlaylist::insertPlayListFile(1, QStringLiteral("a.mp4"), QStringLiteral("0")));

        // A failing restore of the playlists leaves the files alone.
        QVERIFY(onDefaults(QStringLiteral("DROP TABLE playlist;")));
        // The restore fails at the playlist table before touching playlistFiles, so the file row
        // and both playlist rows, default and extra, survive.
        QVERIFY(!TablePlaylist::restoreTableDefaults());
        QCOMPARE(rows(QStringLiteral("SELECT filename FROM playlistFiles")).size(), 1);
        QCOMPARE(rows(QStringLiteral("SELECT name FROM playlist")).size(), 2);

        QVERIFY(putBackDefaults());
        QVERIFY(TablePlaylist::restoreTableDefaults());
        // After a good restore the file list is empty and the playlist holds only the default row:
        // id 1, times 00:00 to 00:00.
        QCOMPARE(rows(QStringLiteral("SELECT filename FROM playlistFiles")).size(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT id, name, start_time, end_time FROM playlist")),
                 (QVariantList{QVariantList{1, "default", "00:00", "00:00"}}));
    }

    void lookUps()
    {
        // getDefaultPlaylist returns text fields, hence the id "1", while getDefaultPlaylistId
        // returns an int; getPlaylist leaves the default row out, so it is empty after init.
        QCOMPARE(TablePlaylist::getDefaultPlaylist().toList(), (QVariantList{"1", "default", "00:00", "00:00"}));
        QCOMPARE(TablePlaylist::getDefaultPlaylistId(), 1);
        QCOMPARE(TablePlaylist::getPlaylist().toList(), QVariantList());

        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "INSERT INTO playlist VALUES (null, 'late', '20:00', '24:00', 'true', 'true', 'true', 'true', "
            "'true', 'true', 'true', 2)")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral(
            "INSERT INTO playlist VALUES (null, 'early', '06:00', '09:30', 'true', 'true', 'true', 'true', "
            "'true', 'true', 'true', 1)")));
        // 'late' was inserted before 'early', yet early (id 3) is listed first, so the list is not
        // ordered by id.
        const QVariantList list = TablePlaylist::getPlaylist().toList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toList(), (QVariantList{"3", "early", "06:00", "09:30"}));
        QCOMPARE(list.at(1).toList(), (QVariantList{"2", "late", "20:00", "24:00"}));

        // Without a default row.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM playlist WHERE name = 'default'")));
        // With no default row the look-up yields four empty strings and id 0, unlike a query error
        // below, where the list itself is empty.
        QCOMPARE(TablePlaylist::getDefaultPlaylist().toList(), (QVariantList{"", "", "", ""}));
        QCOMPARE(TablePlaylist::getDefaultPlaylistId(), 0);

        // Query errors.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DROP TABLE playlist")));
        // Once the table is dropped every reader returns an empty list or 0, and each writer
        // returns false.
        QCOMPARE(TablePlaylist::getPlaylist().toList(), QVariantList());
        QCOMPARE(TablePlaylist::getDefaultPlaylist().toList(), QVariantList());
        QCOMPARE(TablePlaylist::getDefaultPlaylistId(), 0);
        QVERIFY(!TablePlaylist::removePlayList(1));
        QVERIFY(!TablePlaylist::insertPlayList(QStringLiteral("x")));
    }

    void namesRoundTrip_data()
    {
        // Each name would break statement text built by string formatting: a quote, QString::arg
        // placeholders, a statement terminator with a trailing comment, and non-ASCII characters;
        // an exact round trip shows each reaches the table as given.
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << QStringLiteral("Joe's drinks");
        QTest::newRow("placeholder text") << QStringLiteral("%2 and %1");
        QTest::newRow("statement text") << QStringLiteral("x'); DROP TABLE playlistFiles; --");
        QTest::newRow("non-ASCII") << QStringLiteral("Caf\u00e9 \u65e5\u672c \u2615");
    }

    void namesRoundTrip()
    {
        QFETCH(QString, name);
        QVERIFY(TablePlaylist::insertPlayList(name));
        const QVariantList list = TablePlaylist::getPlaylist().toList();
        QCOMPARE(list.size(), 1);
        const QVariantList row = list.first().toList();
        QCOMPARE(row.value(1).toString(), name);
        // A playlist inserted by name alone gets the times 03:00 to 21:00.
        QCOMPARE(row.value(2).toString(), QStringLiteral("03:00"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("21:00"));
        const QString id = row.value(0).toString();

        // The new name adds another apostrophe, so the update path is tried with a quote as well.
        QVERIFY(TablePlaylist::updatePlayListName(id, name + QStringLiteral("'2")));
        QVERIFY(TablePlaylist::updatePlayListTime(id, QStringLiteral("00:00"), QStringLiteral("24:00")));
        QCOMPARE(TablePlaylist::getPlaylist().toList().value(0).toList(),
                 (QVariantList{id, name + QStringLiteral("'2"), "00:00", "24:00"}));

        // File names as copied from a drive; stored as the video player
        // reads them: integer id and order, the name as text.
        QVERIFY(TablePlaylist::insertPlayListFile(id.toInt(), name + QStringLiteral(".mp4"), QStringLiteral("0")));
        QVERIFY(TablePlaylist::insertPlayListFile(id.toInt(), QStringLiteral("b.png"), QStringLiteral("1")));
        QVERIFY(TablePlaylist::insertPlayListFile(1, QStringLiteral("default.mp4"), QStringLiteral("0")));
        // typeof reports the SQLite storage class: the order arrives as a QString yet must be
        // stored as an integer, like the id; the WHERE clause leaves out the default playlist's
        // file.
        QCOMPARE(rows(QStringLiteral("SELECT filename, typeof(playlist_id), typeof(play_order) FROM playlistFiles "
                                     "WHERE playlist_id = ? ORDER BY play_order"),
                      {id.toInt()}),
                 (QVariantList{QVariantList{name + QStringLiteral(".mp4"), "integer", "integer"},
                               QVariantList{"b.png", "integer", "integer"}}));

        // Removing the playlist also removes its two files, while the default playlist's file
        // stays.
        QVERIFY(TablePlaylist::removePlayList(id.toInt()));
        QCOMPARE(TablePlaylist::getPlaylist().toList(), QVariantList());
        QCOMPARE(rows(QStringLiteral("SELECT filename FROM playlistFiles")),
                 (QVariantList{QVariantList{"default.mp4"}}));
    }
};

QTEST_GUILESS_MAIN(TestTablePlaylist)
#include "tst_tableplaylist.moc"
