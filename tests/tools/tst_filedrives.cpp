// FileHelper on real drives: tmpfs mounts under the drive root in a private
// mount namespace (root only; skipped otherwise), a full drive for the copy,
// and the disk-space script of the install tree.
#include "filehelper.h"
#include "mountns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestFileDrives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findMediaDevices();
    void copyOntoAFullDrive();
    void copyOntoAReadOnlyDrive();
    void availableDiskSize();

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tw-filedrives-XXXXXX")};
    QString m_drives;
    // Every path the tests mount, unmounted in cleanupTestCase; each is appended right after its
    // mount succeeds, so a check that fails later in the same test still leaves it listed.
    QStringList m_mounts;
};

void TestFileDrives::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Pointing TIDEWELL_ROOT at the temporary folder before mediaDirectory() is read moves the
    // drive root under it, and the next check confirms it lands at <root>/media/.
    qputenv("TIDEWELL_ROOT", QFile::encodeName(m_dir.path()));
    m_drives = FileHelper::mediaDirectory();
    QVERIFY(m_drives.startsWith(m_dir.path() + QStringLiteral("/media/")));
    QVERIFY(QDir().mkpath(m_drives));
}

void TestFileDrives::cleanupTestCase()
{
    for (const QString& m : m_mounts)
        MountNs::unmount(m);
}

void TestFileDrives::findMediaDevices()
{
    // Only inside the private mount namespace can the test mount tmpfs; elsewhere it is skipped
    // with the reason MountNs gives.
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));
    FileHelper helper;
    // With the drive root still empty, no device is found.
    QVERIFY(helper.findMediaDevices().isEmpty());
    // Two plain folders in a row, two drives, a link to a drive elsewhere,
    // a link to a plain folder.
    QVERIFY(QDir().mkpath(m_drives + QStringLiteral("/a-plain")));
    QVERIFY(QDir().mkpath(m_drives + QStringLiteral("/b-plain")));
    for (const char* name : {"USB1", "USB2"}) {
        const QString path = m_drives + QLatin1Char('/') + QLatin1String(name);
        // 4 << 20 is a 4 MiB tmpfs for each of the two drives.
        QVERIFY(MountNs::mountTmpfs(path, 4 << 20));
        m_mounts << path;
    }
    const QString outside = m_dir.path() + QStringLiteral("/elsewhere");
    QVERIFY(MountNs::mountTmpfs(outside, 1 << 20));
    m_mounts << outside;
    // "linked" points at a mount outside the drive root, "linked-plain" at a plain folder and
    // "dangling" at nothing; of these only "linked" is expected among the drives.
    QVERIFY(QFile::link(outside, m_drives + QStringLiteral("/linked")));
    QVERIFY(QFile::link(m_dir.path(), m_drives + QStringLiteral("/linked-plain")));
    QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/x"), m_drives + QStringLiteral("/dangling")));
    QStringList found = helper.findMediaDevices();
    // Sorted so the compare does not depend on the order the helper lists entries in.
    found.sort();
    QCOMPARE(found, (QStringList{"USB1", "USB2", "linked"}));

    // A missing drive root gives no drive.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/nonexistent/nobody");
    QVERIFY(helper.findMediaDevices().isEmpty());
    // HOME is restored so later tests see the original value.
    qputenv("HOME", home);
}

void TestFileDrives::copyOntoAFullDrive()
{
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));
    const QString drive = m_drives + QStringLiteral("/FULL");
    // A 1 MiB drive, while the source written below is 3 MiB (3 << 20 bytes), so the copy runs out
    // of space part-way.
    QVERIFY(MountNs::mountTmpfs(drive, 1 << 20));
    m_mounts << drive;
    const QString source = m_dir.path() + QStringLiteral("/big.mp4");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(3 << 20, 'v')) == (3 << 20));
    f.close();

    FileHelper helper;
    QSignalSpy errors(&helper, &FileHelper::error);
    QSignalSpy completed(&helper, &FileHelper::copyCompleted);
    QSignalSpy progress(&helper, &FileHelper::copyProgress);
    // The failed copy returns false, emits exactly one error naming the target file, never emits
    // completed, never reports 100 percent and leaves no partial file.
    QVERIFY(!helper.copyFile(source, drive + QLatin1Char('/')));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Error: Can't write file '%1/big.mp4'.").arg(drive));
    QCOMPARE(completed.count(), 0);
    for (const QList<QVariant>& p : progress)
        QVERIFY(p.at(0).toInt() < 100);
    QVERIFY(!QFileInfo::exists(drive + QStringLiteral("/big.mp4")));

    // A small file still fits afterwards: nothing was left behind.
    const QString small = m_dir.path() + QStringLiteral("/small.png");
    QFile s(small);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // 900 << 10 is 921600 bytes, below the 1048576 of the drive, so it fits only if the failed
    // copy's partial file is gone.
    QVERIFY(s.write(QByteArray(900 << 10, 'p')) == (900 << 10));
    s.close();
    QVERIFY(helper.copyFile(small, drive + QLatin1Char('/')));
    QCOMPARE(QFileInfo(drive + QStringLiteral("/small.png")).size(), qint64(900 << 10));
}

void TestFileDrives::copyOntoAReadOnlyDrive()
{
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));
    const QString drive = m_drives + QStringLiteral("/LOCKED");
    QVERIFY(MountNs::mountTmpfs(drive, 1 << 20));
    m_mounts << drive;
    // The read-only remount refuses writes even to root, which ignores folder permissions; the
    // error here has no file name, unlike the full-drive case.
    QVERIFY(MountNs::makeReadOnly(drive));
    const QString source = m_dir.path() + QStringLiteral("/ro.png");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();
    FileHelper helper;
    QSignalSpy errors(&helper, &FileHelper::error);
    QVERIFY(!helper.copyFile(source, drive + QLatin1Char('/')));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Error: Permission denied"));
}

void TestFileDrives::availableDiskSize()
{
    // The script's place in the install tree under the temporary root, where availableDiskSize
    // runs it.
    const QString scripts = m_dir.path() + QStringLiteral("/opt/Tidewell/Versions/Tidewell-current/Wrenchdeck/Scripts/");
    QVERIFY(QDir().mkpath(scripts));
    QFile script(scripts + QStringLiteral("getDiskSpace.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'Used: 1.2G of 7.1G'\n");
    script.close();
    // The owner's execute bit lets the helper run the script.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    FileHelper helper;
    // The script prints its line with a trailing newline, and the helper returns it without one.
    QCOMPARE(helper.availableDiskSize(), QStringLiteral("Used: 1.2G of 7.1G"));
}

int main(int argc, char** argv)
{
    // Before the application object starts any thread.
    MountNs::enter();
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestFileDrives test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filedrives.moc"
