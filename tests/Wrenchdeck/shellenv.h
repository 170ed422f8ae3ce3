#pragma once
// What the QML tests of the service shell need besides the program's own
// objects: the log lines of the run, recording fakes of the programs and
// scripts the pages start, rows of the short message log, refused database
// writes and screenshots.

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class HttpStub;
class PeakMemory;
class QTcpSocket;
class QUdpSocket;
class PeerProcess;

class ShellEnv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString root READ root CONSTANT)
public:
    explicit ShellEnv(QObject* parent = nullptr);
    ~ShellEnv() override;

    // Lays the fakes: in a folder put first on PATH ("xset", "sudo",
    // "python"), in the scripts folder of the install tree (the detached
    // starter, "reboot", "shutdown", "restart", the calibration and status
    // scripts) and the update tool of the install tree. Each appends its
    // arguments, joined by spaces, to its record and prints a fixed output.
    bool layFakes();

    QString root() const;

    // Gives every syrup a brand image of this install tree (the defaults name
    // images of the board's picture folder).
    Q_INVOKABLE bool layBrandImages();

    // Records every message of the process as "<type>: <text>" lines (type
    // "debug", "info", "warning", ...) and counts QML warnings, then hands
    // the message on. The test log installs its own handler when a test file
    // starts, so this goes on top again for each file and at clearLog().
    static void installMessageHandler();
    static void countWarning(const QString& text);
    static int warningCount();

    Q_INVOKABLE QStringList calls(const QString& name) const;
    Q_INVOKABLE void clearCalls();
    Q_INVOKABLE QStringList log() const;
    Q_INVOKABLE bool logContains(const QString& text) const;
    Q_INVOKABLE void clearLog();

    Q_INVOKABLE bool insertMessage(const QString& name, const QString& type, const QString& msg);
    Q_INVOKABLE int messageCount() const;

    // Makes every write of a settings key fail (a trigger that aborts it),
    // and allowWrites() lifts all such refusals. `table` is a name/value
    // table: the settings store when left out, or "manufacturerSetup".
    Q_INVOKABLE bool refuseWrites(const QString& key, const QString& table = QStringLiteral("dictionary"));
    Q_INVOKABLE bool allowWrites();

    Q_INVOKABLE bool fileExists(const QString& path) const;

    // The zone tree of the install tree (Europe, US and a zone outside both,
    // laid by layFakes) and its localtime link, pointed at `zone`.
    Q_INVOKABLE bool setLocaltime(const QString& zone);
    // Makes the fake "sudo" fail as date(1) does for an invalid date
    // ("refuse": exit 1 with a password prompt text) or succeed again ("").
    Q_INVOKABLE bool setSudoMode(const QString& mode);
    // Every fake of the search path ("sudo", "python", ...) takes `seconds`
    // before it records and ends (0: none).
    Q_INVOKABLE bool setFakeDelay(int seconds);
    // The process's peak memory mark reset now; memoryGrownKb() is how far
    // the peak rose above the resident size of that moment.
    Q_INVOKABLE bool markMemory();
    Q_INVOKABLE qint64 memoryGrownKb() const;
    // A named pipe that nobody reads, and a reader started for it later.
    Q_INVOKABLE bool makeFifo(const QString& path);
    Q_INVOKABLE bool drainFifo(const QString& path);
    // A port on 127.0.0.1 whose listener never answers a connection.
    Q_INVOKABLE int silentPort();
    Q_INVOKABLE qint64 fileSize(const QString& path) const;
    Q_INVOKABLE bool writeFile(const QString& path, qint64 size);
    // A file of `size` bytes that takes no room (holes only).
    Q_INVOKABLE bool writeSparseFile(const QString& path, qint64 size);
    Q_INVOKABLE bool writeImage(const QString& path, int width, int height);
    Q_INVOKABLE bool removeFile(const QString& path);

    // The manuals folder: a ten-page "Manual.PDF" and a three-line
    // "three.txt", made now.
    Q_INVOKABLE bool layManuals();
    // USB drives: tmpfs mounts of `bytes` under the drive root
    // (MEDIA_DIRECTORY), in the test's private mount namespace; root only.
    Q_INVOKABLE bool drivesAvailable() const;
    Q_INVOKABLE QString whyNoDrives() const;
    Q_INVOKABLE bool mountDrive(const QString& name, qint64 bytes);
    Q_INVOKABLE bool unmountDrive(const QString& name);
    // A mounted drive made write-protected.
    Q_INVOKABLE bool makeDriveReadOnly(const QString& name);
    // A scripted bus peer (tidewell-testpeer, started with `args`) that
    // prints what it sees of the program; peerWaitFor waits for its next
    // line that starts with `prefix` and returns it ("" when none came);
    // peerSend hands it a command (as "emit showWrenchdeck").
    Q_INVOKABLE bool startPeer(const QStringList& args);
    Q_INVOKABLE bool peerSend(const QString& command);
    Q_INVOKABLE QString peerWaitFor(const QString& prefix, int timeoutMs);
    Q_INVOKABLE bool peerSync();
    // How many lines that start with `prefix` the peer printed since the
    // last read, once it has printed everything it saw so far (a "ping"
    // answered); the lines are consumed. -1 when the peer did not answer.
    Q_INVOKABLE int peerCount(const QString& prefix);
    Q_INVOKABLE void stopPeer();
    // A recording fake at `path` (its calls under `name`) that prints
    // `lines`, one a line, and then exits with `status`, or kills itself with
    // SIGKILL when `crash`.
    Q_INVOKABLE bool scriptFake(const QString& path, const QString& name, const QStringList& lines,
                                int status, bool crash);
    // A recording fake at `path` (its calls under `name`) that prints
    // `lines` and then hangs until it is killed.
    Q_INVOKABLE bool hangingFake(const QString& path, const QString& name, const QStringList& lines);
    // A recording fake at `path` (its calls under `name`) that prints
    // `lines` and then keeps its output open until the file `gate` exists,
    // at most `seconds`, and exits 0. With `firstArg` given only a call with
    // that first argument waits; the others end at once.
    Q_INVOKABLE bool gatedFake(const QString& path, const QString& name, const QStringList& lines,
                               const QString& gate, int seconds, const QString& firstArg = QString());
    // A text file made now.
    Q_INVOKABLE bool writeText(const QString& path, const QString& text);
    // Renames a table of the defaults database, so that its restore finds
    // no defaults (and back).
    Q_INVOKABLE bool renameDefaultsTable(const QString& from, const QString& to);
    // The live table holds exactly the rows of the defaults database's.
    Q_INVOKABLE bool matchesDefaults(const QString& table);
    // What the sqlcipher command-line tool prints for `sql` on the live
    // database (list mode, one row a line); empty when it failed.
    Q_INVOKABLE QString sqlcipher(const QString& sql);
    // The live database file replaced by a copy (a new file at its path, as
    // a restore script leaves it), `sql` then run on the new file by the
    // sqlcipher tool; false when one of them failed.
    Q_INVOKABLE bool replaceDatabase(const QString& sql);
    // The store's check of a program's start, run again on the live file
    // with `key` in the secrets file (empty: the file as it is; it is put
    // back afterwards); the fault it found, kept until the next check.
    Q_INVOKABLE QString checkStore(const QString& key);
    // The file's modification time, in seconds since the epoch.
    Q_INVOKABLE bool setFileTime(const QString& path, qint64 secs);
    // The program's working folder on the unit (the one that holds the
    // scripts folder), and a change of this process's working folder that
    // returns the previous one.
    Q_INVOKABLE QString programFolder() const;
    Q_INVOKABLE QString changeDir(const QString& path);
    // Every QML file of the service program's resources, as qrc: URLs.
    Q_INVOKABLE QStringList pageFiles() const;
    // The item's window (QQuickWindow::grabWindow) as <shots>/<name>.png.
    Q_INVOKABLE QString saveScreenshot(QQuickItem* item, const QString& name);
    // A web server on 127.0.0.1 for the network pages, started on the first
    // call: "/ok" answers 200, "/healthCheck" the service's health page,
    // "/feed" a media feed, "/chunkedFeed" one sent as a chunk, "/hugeChunk"
    // one chunk that declares 0x7fffffff bytes. Its port.
    Q_INVOKABLE int httpStubPort();
    // The program's wall clock pinned to `when` ("yyyy-MM-ddThh:mm:ss",
    // local time) until unpinClock().
    Q_INVOKABLE bool pinClock(const QString& when);
    Q_INVOKABLE void unpinClock();
    // The program's idle timer runs out now, as after its interval without
    // activity.
    Q_INVOKABLE void systemIdle();

    // From now on the video-wall coordinator sends to a loopback port of
    // this object instead of the discard port; takeWallDatagrams() gives the
    // texts that arrived since the last call, oldest first.
    Q_INVOKABLE bool catchWallDatagrams();
    Q_INVOKABLE QStringList takeWallDatagrams();

private:
    // The line of a search-path fake that waits setFakeDelay's time.
    QString delayLine() const;
    bool writeFake(const QString& path, const QString& name, const QString& output);
    // scriptFake ending with `ending` (shell text) in place of its exit.
    bool fakeEndingWith(const QString& path, const QString& name, const QStringList& lines, const QString& ending);
    bool layClockFakes();

    std::unique_ptr<PeerProcess> m_peer;
    QTemporaryDir m_bin;
    QTemporaryDir m_records;
    QStringList m_triggers;
    std::unique_ptr<HttpStub> m_http;
    std::unique_ptr<PeakMemory> m_memory;
    int m_silentFd = -1;
    int m_silentPort = 0;
    std::unique_ptr<QTcpSocket> m_silentFiller;
    std::unique_ptr<QUdpSocket> m_wallSink;
};
