// FileHelper on plain folders of a private install tree: listings by kind,
// the browser, sizes and quota, one-line reads and times, the copy with its
// progress and errors, a copy stopped while it runs, and the removal of old
// update packages.
#include "filehelper.h"
#include "runningwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

// All cases share one temporary install tree, reached through TIDEWELL_ROOT, and the mixed folder
// built in initTestCase; quotaAndStorage empties the shared media folders again so that other
// cases see them empty.
class TestFileHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listings_data();
    void listings();
    void browserFiltersAndOrder();
    void browserMoves();
    void sizeFormat_data();
    void sizeFormat();
    void quotaAndStorage();
    void singleFileQueries();
    void deleteFile();
    void copyProgress_data();
    void copyProgress();
    void copyErrors();
    void copyStopped_data();
    void copyStopped();
    void removeOldUpdates();

private:
    // Maps an absolute install path such as /opt/Tidewell/... into the temporary tree.
    QString tree(const QString& absolute) const { return m_dir.path() + absolute; }
    bool write(const QString& path, qint64 size, char fill = 'x');
    static bool setTime(const QString& path, qint64 secs);

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tw-filehelper-XXXXXX")};
    QString m_folder;
};

// Creates the parent folders, then writes size bytes in 64 KiB blocks, the last one cut short; the
// first byte of each block is its index, so write(p, 4, 'o') gives "\0ooo". It returns false on an
// open or short-write failure.
bool TestFileHelper::write(const QString& path, qint64 size, char fill)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(65536, fill);
    for (qint64 done = 0; done < size; done += block.size()) {
        // Vary the bytes so a mixed-up chunk shows in the compare.
        block[0] = char(done / block.size());
        // The last block holds only what is left, e.g. 3 bytes when size is 3.
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// Sets both the access and the modification time to secs through utime(); false when the call
// fails, e.g. on a missing path.
bool TestFileHelper::setTime(const QString& path, qint64 secs)
{
    struct utimbuf times;
    times.actime = time_t(secs);
    times.modtime = time_t(secs);
    return utime(QFile::encodeName(path).constData(), &times) == 0;
}

void TestFileHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("TIDEWELL_ROOT", QFile::encodeName(m_dir.path()));
    // The shared picture and video folders that the quota case counts.
    QVERIFY(QDir().mkpath(tree("/opt/Tidewell/Pictures/Shared")));
    QVERIFY(QDir().mkpath(tree("/opt/Tidewell/Videos/Shared")));

    // One folder with every kind of entry.
    m_folder = m_dir.path() + QStringLiteral("/mix");
    // Twelve files of 3 bytes each: upper- and lower-case image and video suffixes, the config
    // archives, two csv names and a .bak that only looks like a png.
    for (const char* name : {"A.PNG", "b.jpg", "c.JPEG", "d.mp4", "E.wmv", "notes.txt", "device-config.tar.gz",
                             "unit-iot-config.tar.gz", "tidewell-config.tar.gz", "flavorCombos.csv",
                             "oldflavorCombos.csv", "x.png.bak"})
        QVERIFY(write(m_folder + QLatin1Char('/') + QLatin1String(name), 3));
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/zeta")));
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/Alpha")));
    // Links to a file and to a folder; no listing is expected to contain either.
    QVERIFY(QFile::link(m_folder + QStringLiteral("/A.PNG"), m_folder + QStringLiteral("/link.png")));
    QVERIFY(QFile::link(m_folder + QStringLiteral("/zeta"), m_folder + QStringLiteral("/linkdir")));
}

// Each row names a FileHelper method and the list it should return for the mixed folder. Names
// sort case-insensitively, combined listings put folders first, links are left out, and manuals
// list the same as all. Only exact config names count: oldflavorCombos.csv and x.png.bak match
// nothing specific.
void TestFileHelper::listings_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"A.PNG", "Alpha", "b.jpg", "c.JPEG", "d.mp4", "device-config.tar.gz", "E.wmv",
                          "flavorCombos.csv", "notes.txt", "oldflavorCombos.csv", "tidewell-config.tar.gz",
                          "unit-iot-config.tar.gz", "x.png.bak", "zeta"};
    const QStringList folders{"Alpha", "zeta"};
    QTest::newRow("all") << "getAllInFolder" << all;
    QTest::newRow("manuals") << "getAllManuals" << all;
    QTest::newRow("images") << "getImagesInFolder" << QStringList{"A.PNG", "b.jpg", "c.JPEG"};
    QTest::newRow("videos") << "getVideosInFolder" << QStringList{"d.mp4", "E.wmv"};
    QTest::newRow("folders") << "getFolders" << folders;
    QTest::newRow("media") << "getVideosAndImagesInFolder" << QStringList{"A.PNG", "b.jpg", "c.JPEG", "d.mp4", "E.wmv"};
    QTest::newRow("images+folders") << "getImagesAndFolders" << folders + QStringList{"A.PNG", "b.jpg", "c.JPEG"};
    QTest::newRow("videos+folders") << "getVideosAndFolders" << folders + QStringList{"d.mp4", "E.wmv"};
    QTest::newRow("media+folders") << "getVideosAndImagesAndFolders"
                                   << folders + QStringList{"A.PNG", "b.jpg", "c.JPEG", "d.mp4", "E.wmv"};
    QTest::newRow("config") << "getConfigFilesAndFolders"
                            << folders + QStringList{"device-config.tar.gz", "tidewell-config.tar.gz", "unit-iot-config.tar.gz"};
    QTest::newRow("iot config") << "getIoTConfigFilesAndFolders" << folders + QStringList{"device-config.tar.gz"};
    QTest::newRow("flavor combos") << "getFlavorComboFilesAndFolders" << folders + QStringList{"flavorCombos.csv"};
}

void TestFileHelper::listings()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    FileHelper helper;
    QStringList result;
    // Calls the method by its name through Qt's meta-object, so each listed method must be
    // invokable; an unknown name makes invokeMethod return false and fails the row.
    QVERIFY(QMetaObject::invokeMethod(&helper, operation.toLatin1().constData(), Q_RETURN_ARG(QStringList, result),
                                      Q_ARG(QString, m_folder)));
    QCOMPARE(result, expected);
    // A folder that does not exist gives an empty list.
    QVERIFY(helper.getAllInFolder(m_dir.path() + QStringLiteral("/missing")).isEmpty());
}

void TestFileHelper::browserFiltersAndOrder()
{
    FileHelper helper;
    // listChanged is expected once for the single setCurrentPath below.
    QSignalSpy listed(&helper, &FileHelper::listChanged);
    // The browser's match is case-sensitive: A.PNG is not a "*.png".
    helper.setFilterNames({QStringLiteral("*.png"), QStringLiteral("*.jpg")});
    helper.setCurrentPath(m_folder);
    QCOMPARE(listed.count(), 1);
    QCOMPARE(helper.currentPath(), m_folder);
    // Folders are listed whatever the filter and come before the matching files.
    QCOMPARE(helper.folderEntries(), (QStringList{"Alpha", "zeta", "b.jpg"}));

    // Not rebuilt until the folder changes; an empty filter lists no file.
    helper.setFilterNames({});
    QCOMPARE(helper.folderEntries().size(), 3);
    helper.setCurrentPath(m_folder);
    QCOMPARE(helper.folderEntries(), (QStringList{"Alpha", "zeta"}));

    // Folders first, then files by suffix and name; links left out.
    helper.setFilterNames({QStringLiteral("*")});
    helper.setCurrentPath(m_folder);
    const QStringList entries = helper.folderEntries();
    // 14 entries are the twelve files and the two folders; the two links are not counted.
    QVERIFY2(entries.size() == 14, qPrintable(entries.join(',')));
    QCOMPARE(entries.mid(0, 2), (QStringList{"Alpha", "zeta"}));
    QVERIFY(!entries.contains(QStringLiteral("link.png")));
    QVERIFY(!entries.contains(QStringLiteral("linkdir")));
    // Files are ordered by suffix first, so the .csv sorts before the .gz.
    QVERIFY(entries.indexOf(QStringLiteral("flavorCombos.csv")) < entries.indexOf(QStringLiteral("tidewell-config.tar.gz")));
}

void TestFileHelper::browserMoves()
{
    FileHelper helper;
    QSignalSpy entered(&helper, &FileHelper::enteredChanged);
    QSignalSpy chosen(&helper, &FileHelper::chooseFile);
    QSignalSpy disabled(&helper, &FileHelper::disableChangingDirectoryChanged);
    helper.setFilterNames({QStringLiteral("*.jpg")});
    helper.setCurrentPath(m_folder);

    // At the first folder: leaving stays there, still signalled.
    helper.leaveFolder();
    QCOMPARE(helper.currentPath(), m_folder);
    QCOMPARE(entered.count(), 1);

    helper.enterFolder(QStringLiteral("zeta"));
    QCOMPARE(helper.currentPath(), m_folder + QStringLiteral("/zeta"));
    QVERIFY(!helper.isFile());
    QCOMPARE(entered.count(), 2);
    helper.setDisableChangingDirectory(true);
    // Each call signals, even when the value does not change: two calls give a count of 2.
    helper.setDisableChangingDirectory(true);
    QCOMPARE(disabled.count(), 2);
    helper.leaveFolder();
    // While changing folders is disabled, leaving does not move.
    QCOMPARE(helper.currentPath(), m_folder + QStringLiteral("/zeta"));
    helper.setDisableChangingDirectory(false);
    helper.leaveFolder();
    QCOMPARE(helper.currentPath(), m_folder);
    // The count rises from 2 to 4 over the two leaveFolder calls and the two
    // setDisableChangingDirectory calls in between.
    QCOMPARE(entered.count(), 4);

    // A folder is no choice; a file is.
    helper.choose();
    QCOMPARE(chosen.count(), 0);
    // Entering a file's name selects that file instead of changing folder.
    helper.enterFolder(QStringLiteral("b.jpg"));
    QVERIFY(helper.isFile());
    QCOMPARE(helper.selectedPath(), m_folder + QStringLiteral("/b.jpg"));
    helper.setVisible(true);
    // Choosing a file emits its full path and hides the browser.
    helper.choose();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), m_folder + QStringLiteral("/b.jpg"));
    QVERIFY(!helper.isVisible());

    // show() makes the folder on show the new top.
    helper.enterFolder(QStringLiteral("Alpha"));
    helper.show();
    QVERIFY(helper.isVisible());
    QVERIFY(!helper.isFile());
    helper.leaveFolder();
    // Because of show(), Alpha is the top now, so leaving stays there.
    QCOMPARE(helper.currentPath(), m_folder + QStringLiteral("/Alpha"));
}

// Units step by 1024 with the value cut down to a whole number: 1536 gives 1 KB and 1048575 gives
// 1023 KB. TB is the largest unit (2048 TB stays in TB), and a negative size stays in bytes.
void TestFileHelper::sizeFormat_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1 KB";
    QTest::newRow("1536") << qint64(1536) << "1 KB";
    QTest::newRow("1048575") << qint64(1048575) << "1023 KB";
    QTest::newRow("10 GiB") << qint64(10737418240LL) << "10 GB";
    QTest::newRow("2048 TB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048 TB";
    QTest::newRow("negative") << qint64(-5000) << "-5000 B";
}

void TestFileHelper::sizeFormat()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    FileHelper helper;
    QCOMPARE(helper.sizeFormat(size), text);
}

void TestFileHelper::quotaAndStorage()
{
    FileHelper helper;
    const QString pictures = tree("/opt/Tidewell/Pictures/Shared/");
    const QString videos = tree("/opt/Tidewell/Videos/Shared/");
    // Empty shared folders use nothing.
    QCOMPARE(helper.storageSpaceSize(), qint64(0));
    QVERIFY(write(pictures + QStringLiteral("p.png"), 1000));
    QVERIFY(write(videos + QStringLiteral("v.mp4"), 2000));
    // Sub-folders and links do not count.
    QVERIFY(write(videos + QStringLiteral("sub/w.mp4"), 4000));
    QVERIFY(QFile::link(pictures + QStringLiteral("p.png"), videos + QStringLiteral("l.png")));
    // Only the top-level files count, 1000 + 2000; the 4000 bytes in sub/ and the link are left
    // out.
    QCOMPARE(helper.storageSpaceSize(), qint64(3000));
    // The quota is 10 GiB, 10737418240 bytes; the available text is the quota less the 3000 bytes
    // used, in sizeFormat's form.
    QCOMPARE(helper.availableStorageMediaSize(), helper.sizeFormat(10737418240LL - 3000));

    // A sparse candidate: exactly at the quota is refused, one byte less fits.
    const QString candidate = m_dir.path() + QStringLiteral("/candidate.mp4");
    QFile f(candidate);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // resize() sets the size without writing data, so a 10 GB candidate costs no disk. A size
    // equal to the remaining 10737418240 - 3000 is refused, while one byte less is accepted.
    QVERIFY(f.resize(10737418240LL - 3000));
    f.close();
    QVERIFY(!helper.canCopyMediaFile(candidate));
    QVERIFY(f.resize(10737418240LL - 3001));
    QVERIFY(helper.canCopyMediaFile(candidate));
    // A candidate that does not exist is accepted.
    QVERIFY(helper.canCopyMediaFile(m_dir.path() + QStringLiteral("/missing.mp4")));
    QVERIFY(QFile::remove(candidate));
    // Empties and recreates the shared folders for later cases.
    QDir(pictures).removeRecursively();
    QDir(videos).removeRecursively();
    QDir().mkpath(pictures);
    QDir().mkpath(videos);
}

void TestFileHelper::singleFileQueries()
{
    FileHelper helper;
    const QString file = m_dir.path() + QStringLiteral("/line.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("first \xc3\xa9 line\nsecond\n"));
    f.close();
    // The first line comes back with its newline and decoded as UTF-8.
    QCOMPARE(helper.readOneLineFile(file), QString::fromUtf8("first \xc3\xa9 line\n"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("abc\0def\n", 8));
    f.close();
    // Reading stops at the NUL byte: "abc\0def\n" gives "abc".
    QCOMPARE(helper.readOneLineFile(file), QStringLiteral("abc"));
    // A missing file gives a null string.
    QCOMPARE(helper.readOneLineFile(m_dir.path() + QStringLiteral("/missing")), QString());

    QVERIFY(setTime(file, 1700000000));
    // getFileTime returns the modification time in seconds; a missing file gives 4294967295, the
    // largest quint32.
    QCOMPARE(helper.getFileTime(file), quint32(1700000000));
    QCOMPARE(helper.getFileTime(m_dir.path() + QStringLiteral("/missing")), quint32(4294967295U));

    QVERIFY(helper.isPathFile(file));
    // A link to a file counts as a file.
    QVERIFY(helper.isPathFile(m_folder + QStringLiteral("/link.png")));
    QVERIFY(!helper.isPathFile(m_folder));
    QVERIFY(helper.isDir(m_folder));
    QVERIFY(!helper.isDir(file));
    QCOMPARE(helper.getFileName(QStringLiteral("/a/b/c.pdf")), QStringLiteral("c.pdf"));
}

void TestFileHelper::deleteFile()
{
    FileHelper helper;
    const QString file = m_dir.path() + QStringLiteral("/gone.txt");
    QVERIFY(write(file, 1));
    // deleteFile refuses a missing path and a folder, and the folder is left in place.
    QVERIFY(!helper.deleteFile(m_dir.path() + QStringLiteral("/never-there")));
    QVERIFY(!helper.deleteFile(m_folder + QStringLiteral("/Alpha")));
    QVERIFY(QFileInfo(m_folder + QStringLiteral("/Alpha")).isDir());
    QVERIFY(helper.deleteFile(file));
    QVERIFY(!QFileInfo::exists(file));
}

// Each row gives a file size and the percentages it should report, one per 1 MiB chunk, cut down
// to a whole number. For 3670016 bytes (3.5 MiB) the chunks give 1/3.5 = 28.57, 2/3.5 = 57.14 and
// 3/3.5 = 85.71, so 28, 57 and 85, then 100 at the end. A file of one chunk or less, empty
// included, reports only 100.
void TestFileHelper::copyProgress_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<int>>("progress");
    QTest::newRow("empty") << qint64(0) << QList<int>{100};
    QTest::newRow("half a chunk") << qint64(524288) << QList<int>{100};
    QTest::newRow("one chunk") << qint64(1048576) << QList<int>{100};
    QTest::newRow("3.5 MiB") << qint64(3670016) << QList<int>{28, 57, 85, 100};
}

void TestFileHelper::copyProgress()
{
    QFETCH(qint64, size);
    QFETCH(QList<int>, progress);
    FileHelper helper;
    const QString source = m_dir.path() + QStringLiteral("/src/data.bin");
    const QString target = m_dir.path() + QStringLiteral("/dst/");
    QVERIFY(write(source, size));
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(target));

    QStringList order;
    QList<int> values;
    // Records the signal order so the checks below find begun first, completed last and one
    // progress entry per value.
    connect(&helper, &FileHelper::copyBegun, this, [&] { order << QStringLiteral("begun"); });
    connect(&helper, &FileHelper::copyProgress, this, [&](int v) { order << QStringLiteral("progress"); values << v; });
    connect(&helper, &FileHelper::copyCompleted, this, [&] { order << QStringLiteral("completed"); });
    QSignalSpy errors(&helper, &FileHelper::error);

    QVERIFY(helper.copyFile(source, target));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(values, progress);
    QCOMPARE(order.first(), QStringLiteral("begun"));
    QCOMPARE(order.last(), QStringLiteral("completed"));
    QCOMPARE(order.size(), progress.size() + 2);

    QFile a(source), b(target + QStringLiteral("data.bin"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.size(), size);
    // Same bytes; the block index that write() puts in each block makes a misplaced chunk show.
    QVERIFY(a.readAll() == b.readAll());
}

void TestFileHelper::copyErrors()
{
    FileHelper helper;
    QSignalSpy errors(&helper, &FileHelper::error);
    QSignalSpy begun(&helper, &FileHelper::copyBegun);
    QSignalSpy completed(&helper, &FileHelper::copyCompleted);
    const QString base = m_dir.path() + QStringLiteral("/errors/");
    const QString source = base + QStringLiteral("src/report.csv");
    const QString dest = base + QStringLiteral("dst/");
    QVERIFY(write(source, 10, 'n'));
    QVERIFY(QDir().mkpath(dest));
    QVERIFY(write(dest + QStringLiteral("report.csv"), 4, 'o'));
    QVERIFY(QDir().mkpath(base + QStringLiteral("adir")));
    // A folder the test may not write in (root may: tst_filedrives shows
    // that case on a read-only drive).
    QVERIFY(QDir().mkpath(base + QStringLiteral("locked")));
    // Read and execute only, so a non-root user cannot create the target; root is not stopped, so
    // that case is skipped below.
    QVERIFY(QFile::setPermissions(base + QStringLiteral("locked"), QFile::ReadOwner | QFile::ExeOwner));
    const bool root = geteuid() == 0;

    struct Case
    {
        QString source;
        QString dest;
        QString text;
    };
    // Each case should fail with exactly one message: a missing source, a source that is a folder,
    // a missing destination folder, a target that already exists (reported as a warning) and a
    // folder without write permission.
    const Case cases[] = {
        {base + QStringLiteral("none.csv"), dest, QStringLiteral("Error: File '%1' doesn't exist.").arg(base + QStringLiteral("none.csv"))},
        {base + QStringLiteral("adir"), dest, QStringLiteral("Error: Can't access file '%1'.").arg(base + QStringLiteral("adir"))},
        {source, base + QStringLiteral("nofolder/"), QStringLiteral("Error: Destination folder doesn't exist.")},
        {source, dest, QStringLiteral("Warning: File already exists.")},
        {source, base + QStringLiteral("locked/"), QStringLiteral("Error: Permission denied")},
    };
    for (const Case& c : cases) {
        if (root && c.dest.endsWith(QLatin1String("locked/")))
            continue;
        errors.clear();
        QVERIFY(!helper.copyFile(c.source, c.dest));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), c.text);
    }
    // None of the refused copies begins, so none completes.
    QCOMPARE(begun.count(), 0);
    QCOMPARE(completed.count(), 0);
    // The existing file was left as it was.
    QFile existing(dest + QStringLiteral("report.csv"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    // "\0ooo" is what write() put there, so the already-exists case did not overwrite it.
    QCOMPARE(existing.readAll(), QByteArray("\0ooo", 4));
}

// A copy stopped while it runs (its importer left): false, nothing of the
// target left, neither completed nor an error; running work while it ran;
// the next copy runs in full.
void TestFileHelper::copyStopped_data()
{
    QTest::addColumn<bool>("atBegin"); // else at the first progress
    QTest::newRow("when it begins") << true;
    QTest::newRow("at its first progress") << false;
}

void TestFileHelper::copyStopped()
{
    QFETCH(bool, atBegin);
    FileHelper helper;
    const QString source = m_dir.path() + QStringLiteral("/stop/clip.mp4");
    const QString target = m_dir.path() + QStringLiteral("/stopped/");
    // Five chunks, so the copy reports progress several times before it ends.
    QVERIFY(write(source, 5 * FileHelper::copyChunk));
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(target));
    QSignalSpy completed(&helper, &FileHelper::copyCompleted);
    QSignalSpy errors(&helper, &FileHelper::error);
    QStringList runningWhileCopying;
    bool stopped = false;
    // copyProgress fires more than once, so the flag keeps the stop to a single call; the
    // running-work names are read while the copy is still under way.
    const auto stop = [&] {
        if (stopped)
            return;
        stopped = true;
        runningWhileCopying = RunningWork::getInstance()->names();
        helper.stopCopy();
    };
    // The connection is kept so it can be dropped before the second copy, which must then run in
    // full.
    auto connection = atBegin ? connect(&helper, &FileHelper::copyBegun, this, stop)
                              : connect(&helper, &FileHelper::copyProgress, this, stop);
    QVERIFY(!helper.copyFile(source, target));
    disconnect(connection);
    QVERIFY(stopped);
    // While copying, the helper is listed in RunningWork as "media copy", and after the stop
    // nothing is busy.
    QCOMPARE(runningWhileCopying, QStringList{QStringLiteral("media copy")});
    QVERIFY(!RunningWork::getInstance()->busy());
    QVERIFY(!QFile::exists(target + QStringLiteral("clip.mp4")));
    QCOMPARE(completed.count(), 0);
    QCOMPARE(errors.count(), 0);

    helper.stopCopy(); // no copy runs: nothing
    QVERIFY(helper.copyFile(source, target));
    QCOMPARE(QFileInfo(target + QStringLiteral("clip.mp4")).size(), 5 * FileHelper::copyChunk);
    QCOMPARE(completed.count(), 1);
}

void TestFileHelper::removeOldUpdates()
{
    FileHelper helper;
    // The version folder's modification time is the cut-off for the update packages.
    const QString current = tree("/opt/Tidewell/Versions/Tidewell-current");
    const QString updates = tree("/opt/Tidewell/Updates/");
    QVERIFY(QDir().mkpath(current));
    QVERIFY(setTime(current, 1700000000));
    const char* names[] = {"quenwick-old.tar.gz", "quenwick-same.tar.gz", "quenwick-new.tar.gz"};
    const qint64 times[] = {1600000000, 1700000000, 1800000000};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(write(updates + QLatin1String(names[i]), 1));
        QVERIFY(setTime(updates + QLatin1String(names[i]), times[i]));
    }
    helper.removeOldUpdates(updates);
    // Only the package older than the version folder is removed; the one with the same time and
    // the newer one stay.
    QCOMPARE(QDir(updates).entryList(QDir::Files, QDir::Name),
             (QStringList{"quenwick-new.tar.gz", "quenwick-same.tar.gz"}));

    // Without the version entry's time nothing counts as older.
    QVERIFY(write(updates + QLatin1String(names[0]), 1));
    QVERIFY(setTime(updates + QLatin1String(names[0]), times[0]));
    QVERIFY(QDir(current).removeRecursively());
    helper.removeOldUpdates(updates);
    // All three packages remain.
    QCOMPARE(QDir(updates).entryList(QDir::Files).size(), 3);
}

int main(int argc, char** argv)
{
    // No display: the helper is an item but draws nothing here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestFileHelper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filehelper.moc"
