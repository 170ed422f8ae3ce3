// The Pourdeck program itself, started by the test under Xvfb on a private
// session bus and install tree, with the service program and video player
// played by tidewell-testpeer: the bus name owned before the page loads, the
// window placed by system type and shown or hidden on request, quitApp, and
// the real-time priority of the GUI thread; and all of it while another
// program holds the store's write lock; a start on a store that cannot be
// used; a stop signal while the card is full.
#include "mountns.h"
#include "ownxvfb.h"
#include "peerprocess.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "testroot.h"

#include <QDBusConnection>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

namespace {

QString pourdeckProgram()
{
    return TestRoot::buildDir() + QStringLiteral("/pourdeck/Pourdeck");
}

// Runs a command and returns its standard output.
QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct WindowState
{
    bool found = false;
    bool viewable = false;
    QPoint position;
    QSize size;
};

// The top-level window of process pid with the program's class, as the X
// server sees it. Each look runs X tools, which a loaded machine makes slow:
// waits for a window are bounded by the clock (QTest::qWaitFor), as QTRY
// counts only its pauses between looks, and the bound is a wide one.
WindowState windowOf(qint64 pid)
{
    WindowState state;
    const QString tree = output("xwininfo", {"-root", "-tree"});
    static const QRegularExpression line(R"(^\s*(0x[0-9a-f]+) "Pourdeck": \("Pourdeck" "Pourdeck"\))");
    for (const QString& l : tree.split('\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1);
        if (!output("xprop", {"-id", id, "_NET_WM_PID"}).contains(QStringLiteral("= %1").arg(pid)))
            continue;
        const QString info = output("xwininfo", {"-id", id});
        state.found = true;
        state.viewable = info.contains("Map State: IsViewable");
        const auto x = QRegularExpression(R"(Absolute upper-left X:\s+(-?\d+))").match(info);
        const auto y = QRegularExpression(R"(Absolute upper-left Y:\s+(-?\d+))").match(info);
        state.position = QPoint(x.captured(1).toInt(), y.captured(1).toInt());
        const auto w = QRegularExpression(R"(\n\s*Width:\s+(\d+))").match(info);
        const auto h = QRegularExpression(R"(\n\s*Height:\s+(\d+))").match(info);
        state.size = QSize(w.captured(1).toInt(), h.captured(1).toInt());
        return state;
    }
    return state;
}

// Scheduling policy and real-time priority of one thread, from /proc.
QPair<int, int> schedulingOf(qint64 pid, const QString& tid)
{
    QFile f(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray stat = f.readAll();
    // Fields after the command name in parentheses start with field 3.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return {fields.value(41 - 3).toInt(), fields.value(40 - 3).toInt()};
}

// Thread ids of a process by their name.
QMap<QString, QStringList> threadsOf(qint64 pid)
{
    QMap<QString, QStringList> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            threads[QString::fromUtf8(comm.readAll()).trimmed()] << tid;
    }
    return threads;
}

// The peak resident size of a running process (VmHWM), in bytes; -1 when
// it cannot be read.
qint64 peakMemoryOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(R"(VmHWM:\s+(\d+) kB)").match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

// A one-colour RGB PNG of width x height pixels, written row by row so
// that the whole picture is never held here.
bool writeHugePng(const QString& path, quint32 width, quint32 height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto chunk = [&file](const char* type, const QByteArray& data) {
        QByteArray bytes;
        const quint32 n = quint32(data.size());
        bytes.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        const QByteArray body = QByteArray(type, 4) + data;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        bytes.append(body);
        bytes.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return file.write(bytes) == bytes.size();
    };
    QByteArray header;
    for (quint32 v : {width, height})
        header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    bool ok = file.write("\x89PNG\r\n\x1a\n", 8) == 8 && chunk("IHDR", header);

    z_stream z{};
    ok = ok && deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
    QByteArray row(int(1 + 3 * width), char(0));
    for (quint32 x = 0; x < width; ++x) {
        row[int(1 + 3 * x)] = char(0x20);
        row[int(2 + 3 * x)] = char(0x80);
        row[int(3 + 3 * x)] = char(0xc0);
    }
    QByteArray out(1 << 16, Qt::Uninitialized);
    for (quint32 y = 0; ok && y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const int produced = out.size() - int(z.avail_out);
            if (produced > 0)
                ok = ok && chunk("IDAT", out.left(produced));
        } while (ok && (z.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok && chunk("IEND", QByteArray());
}

} // namespace

class TstPourdeckProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void nameOwnedBeforePage();
    void showAndHideOnRequest();
    void startArgument_data();
    void startArgument();
    void placementAndWorkers_data();
    void placementAndWorkers();
    void windowSizeFromSettings_data();
    void windowSizeFromSettings();
    void quitApp();
    void hugeBrandPicture();
    void guiThreadRealTime();
    void hungManager_data();
    void hungManager();

    void hotWhileLocked();
    void showWhileLocked_data();
    void showWhileLocked();
    void quitWhileLocked_data();
    void quitWhileLocked();
    void startWhileLocked_data();
    void startWhileLocked();
    void unusableStore_data();
    void unusableStore();
    void stopSignalOnFullCard_data();
    void stopSignalOnFullCard();

private:
    bool start(const QString& type, const QStringList& args = {}, bool realTime = false,
               const QString& portionControl = QString());
    // The settings of a start, then the program started on them.
    bool prepare(const QString& type, const QString& portionControl = QString());
    bool launch(const QStringList& args = {}, bool realTime = false);
    QString log();
    // Calls quitApp as the service program: the answer line, or the error in
    // its place, or what the program wrote when no answer came.
    QString callQuitApp();

    std::unique_ptr<TestRoot> m_root;
    PeerProcess m_wrenchdeck;
    std::unique_ptr<QProcess> m_pourdeck;
    QByteArray m_log;
    // Another program's write lock on the store, as a backup or a
    // technician's sqlcipher shell takes it.
    PourTest::LockHolder m_lock;
};

namespace {

bool holdLock(PourTest::LockHolder& lock)
{
    return lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase());
}

bool shortLogHas(const QStringList& row)
{
    return PourTest::shortLog().contains(row);
}

// The middle of the first and of the last tile of the left half of the
// screen that is drawn in `colour` (rows of tiles one below the other), as
// the X server shows them; null points when none is there.
QPair<QPoint, QPoint> tilesOfColour(QRgb colour)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QList<QRect> bands;
    for (int y = 0; y < screen.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < screen.width() / 2; ++x) {
            if ((screen.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0)
            continue;
        if (!bands.isEmpty() && bands.last().bottom() == y - 1)
            bands.last() = bands.last().united(QRect(left, y, right - left + 1, 1));
        else
            bands << QRect(left, y, right - left + 1, 1);
    }
    if (bands.isEmpty())
        return {};
    return {bands.first().center(), bands.last().center()};
}

// A click of the X server's pointer at a point of the screen.
bool click(const QPoint& at)
{
    return QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"})
           == 0;
}

} // namespace

void TstPourdeckProgram::initTestCase()
{
    QVERIFY2(QFile::exists(pourdeckProgram()), qPrintable(pourdeckProgram()));
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QString()));
    QVERIFY(PourTest::setBrands({{PourTest::brandPicture("frost_cola"), "1"}}));
    QVERIFY(m_wrenchdeck.start({"--own", "wrenchdeck", "--listen", "pourdeck"}));
}

void TstPourdeckProgram::cleanup()
{
    if (m_pourdeck) {
        m_pourdeck->kill();
        m_pourdeck->waitForFinished();
        m_pourdeck.reset();
        // Once the bus has let go of the program's name it has routed all
        // the program sent: the peer's pong below comes after every line
        // about it, and the next case reads none of them (its start signal
        // taken for the next program's, a call sent before that one owns
        // the name).
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(QTest::qWaitFor([bus] { return !bus->isServiceRegistered(QStringLiteral("org.tidewell.pourdeck")); },
                                20000));
    }
    m_lock.release();
    PourTest::writeFile(TidewellPaths::systemTemperatureFile(), QByteArray());
    QVERIFY(m_wrenchdeck.sync(20000));
    m_wrenchdeck.clear();
}

bool TstPourdeckProgram::start(const QString& type, const QStringList& args, bool realTime,
                               const QString& portionControl)
{
    return prepare(type, portionControl) && launch(args, realTime);
}

bool TstPourdeckProgram::prepare(const QString& type, const QString& portionControl)
{
    DatabaseBase base;
    DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = 'portionControlEnabled'"));
    return PourTest::prepareDatabase(type, portionControl.isNull()
                                               ? QList<QPair<QString, QString>>{}
                                               : QList<QPair<QString, QString>>{{"portionControlEnabled", portionControl}});
}

bool TstPourdeckProgram::launch(const QStringList& args, bool realTime)
{
    m_log.clear();
    m_pourdeck.reset(new QProcess);
    m_pourdeck->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TIDEWELL_ROOT", m_root->root());
    if (realTime)
        env.remove("TIDEWELL_NO_RT");
    else
        env.insert("TIDEWELL_NO_RT", "1");
    m_pourdeck->setProcessEnvironment(env);
    m_pourdeck->start(pourdeckProgram(), args);
    return m_pourdeck->waitForStarted(10000);
}

QString TstPourdeckProgram::log()
{
    m_log += m_pourdeck->readAll();
    return QString::fromUtf8(m_log);
}

QString TstPourdeckProgram::callQuitApp()
{
    m_wrenchdeck.send("call pourdeck quitApp");
    QString answer;
    QTest::qWaitFor(
        [&] {
            for (const QString& line : m_wrenchdeck.pending()) {
                if (line.startsWith(QLatin1String("reply quitApp")) || line.startsWith(QLatin1String("error quitApp")))
                    answer = line;
            }
            return !answer.isEmpty();
        },
        20000);
    return answer.isEmpty() ? QStringLiteral("no answer; the program wrote:\n") + log().right(4000) : answer;
}

// The page announces its start with mainRunning; the service program hears
// it only from the owner of "org.tidewell.pourdeck", so the name was owned
// when the page loaded.
void TstPourdeckProgram::nameOwnedBeforePage()
{
    QVERIFY(start("zemlo"));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    QTRY_VERIFY(log().contains("barrel 1 = file:///"));
    const QString text = log();
    QVERIFY(text.contains("Pourdeck v1.03.00, type: ZEMLO"));
    QVERIFY(!text.contains("NOT REGISTERED"));
    QVERIFY(text.indexOf("Connected org.tidewell.valvekeep: false") < text.indexOf("barrel 1 = "));
}

void TstPourdeckProgram::showAndHideOnRequest()
{
    QVERIFY(start("zemlo"));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));

    m_wrenchdeck.send("emit showWrenchdeck");
    QVERIFY(QTest::qWaitFor([pid] { const WindowState w = windowOf(pid); return w.found && !w.viewable; }, 30000));
    m_wrenchdeck.send("emit showPourdeck");
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    // Shown again, the page starts over and says so.
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning").isNull());
}

void TstPourdeckProgram::startArgument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << QStringList{} << true;
    QTest::newRow("hide") << QStringList{"hide"} << false;
    QTest::newRow("hidden") << QStringList{"hidden"} << true;
}

void TstPourdeckProgram::startArgument()
{
    QFETCH(QStringList, args);
    QFETCH(bool, shown);
    QVERIFY(start("zemlo", args));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    const qint64 pid = m_pourdeck->processId();
    if (shown) {
        QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    } else {
        QTest::qWait(500);
        QVERIFY(!windowOf(pid).viewable);
        m_wrenchdeck.send("emit showPourdeck");
        QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    }
}

void TstPourdeckProgram::placementAndWorkers_data()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const int height = screen->size().height();
    const int desktopHeight = screen->virtualSize().height();

    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("portionControl");
    QTest::addColumn<QPoint>("position"); // (-1, -1): wherever the window system puts it
    QTest::addColumn<bool>("worker");
    QTest::newRow("oskan") << "oskan" << QString() << QPoint(0, height - 280) << true;
    QTest::newRow("zemlo") << "zemlo" << QString() << QPoint(0, desktopHeight - 361) << false;
    QTest::newRow("gateway") << "zemlogateway" << QString() << QPoint(-1, -1) << false;
    QTest::newRow("unknown type") << "" << QString() << QPoint(-1, -1) << false;
    QTest::newRow("portion control") << "zemlo" << "true" << QPoint(0, 0) << false;
    QTest::newRow("portion control, valve boards") << "oskan" << "true" << QPoint(0, 0) << true;
    QTest::newRow("TRUE is not true") << "zemlo" << "TRUE" << QPoint(0, desktopHeight - 361) << false;
    QTest::newRow("1 is not true") << "oskan" << "1" << QPoint(0, height - 280) << true;
}

void TstPourdeckProgram::placementAndWorkers()
{
    QFETCH(QString, type);
    QFETCH(QString, portionControl);
    QFETCH(QPoint, position);
    QFETCH(bool, worker);
    if (type.isEmpty()) {
        // Neither the settings nor the install tree name a type.
        DatabaseBase base;
        DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = 'systemType'"));
        QFile::remove(m_root->file("/opt/Tidewell/systemType.txt"));
    }
    QVERIFY(start(type, {}, false, portionControl));
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    if (position.x() >= 0)
        QCOMPARE(windowOf(pid).position, position);
    // The customer page loads unless portion control is exactly "true".
    if (portionControl == "true")
        QTRY_VERIFY(log().contains("crew-service page started"));
    else
        QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    QCOMPARE(threadsOf(pid).contains("Valvekeep"), worker);
    QCOMPARE(threadsOf(pid).contains("StatsController"), worker);
    if (type.isEmpty())
        QVERIFY(log().contains("type: UNKNOWN"));
}

// The window has the size the settings give, and the model's built-in one
// where a stored size is no number.
void TstPourdeckProgram::windowSizeFromSettings_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("width"); // stored text; invalid: NULL
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QSize>("size");
    QTest::newRow("stored numbers") << "oskan" << QVariant("1280") << QVariant("300") << QSize(1280, 300);
    QTest::newRow("a unit and NULL") << "oskan" << QVariant("1920px") << QVariant() << QSize(1920, 360);
    QTest::newRow("text and empty") << "zemlogateway" << QVariant("wide") << QVariant("") << QSize(800, 480);
}

void TstPourdeckProgram::windowSizeFromSettings()
{
    QFETCH(QString, type);
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QSize, size);
    QVERIFY(prepare(type));
    {
        DatabaseBase base;
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("DELETE FROM dictionary WHERE name IN ('mainWidth', 'mainHeight')")));
        for (const auto& setting : {qMakePair(QStringLiteral("mainWidth"), width),
                                    qMakePair(QStringLiteral("mainHeight"), height)}) {
            QVERIFY(setting.second.isValid()
                        ? DatabaseBase::genericQuery(QStringLiteral("INSERT INTO dictionary (name, value) VALUES (?, ?)"),
                                                     QVariantList{setting.first, setting.second})
                        : DatabaseBase::genericQuery(
                            QStringLiteral("INSERT INTO dictionary (name, value) VALUES (?, NULL)"),
                            QVariantList{setting.first}));
        }
    }
    auto restore = qScopeGuard([] {
        DatabaseBase base;
        DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name IN ('mainWidth', 'mainHeight')"));
    });
    QVERIFY(launch());
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QCOMPARE(windowOf(pid).size, size);
}

void TstPourdeckProgram::quitApp()
{
    QVERIFY(start("zemlo"));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    const QString answer = callQuitApp();
    QVERIFY2(answer.startsWith(QLatin1String("reply quitApp")), qPrintable(answer));
    QVERIFY(m_pourdeck->waitForFinished(20000));
    QCOMPARE(m_pourdeck->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_pourdeck->exitCode(), 0);
    QVERIFY(log().contains(QStringLiteral("Event::quitApp from %1").arg(m_wrenchdeck.uniqueName())));
}

// A brand picture of 20000 x 20000 pixels on barrel 1 (a small file): it is
// decoded at the card's size, beside the page, so the program stays small
// and answers on the bus while it loads.
void TstPourdeckProgram::hugeBrandPicture()
{
    const QString picture = m_root->file(QStringLiteral("/huge-brand.png"));
    QVERIFY(writeHugePng(picture, 20000, 20000));
    auto restore = qScopeGuard([] { PourTest::setBrands({{PourTest::brandPicture("frost_cola"), "1"}}); });
    QVERIFY(PourTest::setBrands({{picture, "1"}}));

    // Loaded: the picture is shown, and the program stayed below 1 GiB.
    QVERIFY(start("zemlo"));
    const qint64 pid = m_pourdeck->processId();
    const qint64 limit = qint64(1) << 30;
    qint64 peak = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            peak = qMax(peak, peakMemoryOf(pid));
            return log().contains("barrel 1 picture: ready") || peak >= limit
                || m_pourdeck->state() != QProcess::Running;
        },
        120000));
    peak = qMax(peak, peakMemoryOf(pid));
    QVERIFY2(peak > 0 && peak < limit, qPrintable(QStringLiteral("peak %1 MiB").arg(peak >> 20)));
    QVERIFY2(log().contains("barrel 1 picture: ready"), qPrintable(log().right(2000)));
    cleanup();

    // While it loads: quitApp is served and ends the program.
    QVERIFY(launch());
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered("org.tidewell.pourdeck"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("barrel 1 = file://" + picture), 15000);
    const QString answer = callQuitApp();
    QVERIFY2(answer.startsWith(QLatin1String("reply quitApp")), qPrintable(answer));
    QVERIFY(m_pourdeck->waitForFinished(30000));
    QCOMPARE(m_pourdeck->exitCode(), 0);
}

// Only the GUI thread runs at SCHED_FIFO 99; the worker keeps the normal
// policy it was started with.
void TstPourdeckProgram::guiThreadRealTime()
{
    {
        // Can this machine grant it at all (root, real-time budget)?
        sched_param param{};
        param.sched_priority = 1;
        pthread_t self = pthread_self();
        int policy = 0;
        sched_param old{};
        pthread_getschedparam(self, &policy, &old);
        if (pthread_setschedparam(self, SCHED_FIFO, &param) != 0)
            QSKIP("real-time scheduling is not granted here (needs root)");
        pthread_setschedparam(self, policy, &old);
    }
    QVERIFY(start("oskan", {}, true));
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    QTRY_COMPARE(schedulingOf(pid, QString::number(pid)), (QPair<int, int>{SCHED_FIFO, 99}));
    const QStringList worker = threadsOf(pid).value("Valvekeep");
    QCOMPARE(worker.size(), 1);
    QCOMPARE(schedulingOf(pid, worker.first()), (QPair<int, int>{SCHED_OTHER, 0}));
}

// A process owns the hardware manager's name and never answers: the pour
// screen shows as soon as without it. The program stamps how long it looked
// for the manager while it started, which the screen waited for.
void TstPourdeckProgram::hungManager_data()
{
    QTest::addColumn<QString>("portionControl");
    QTest::newRow("pour screen") << QString();
    QTest::newRow("crew-service screen") << QStringLiteral("true");
}

void TstPourdeckProgram::hungManager()
{
    QFETCH(QString, portionControl);
    PeerProcess hung;
    QVERIFY(hung.start({"--own", "valvekeep"}));
    const pid_t peer = pid_t(hung.process().processId());
    QCOMPARE(::kill(peer, SIGSTOP), 0);
    auto resume = qScopeGuard([&] {
        ::kill(peer, SIGCONT);
        hung.stop();
    });
    QVERIFY(start("oskan", {}, false, portionControl));
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QTRY_VERIFY(log().contains("Connected org.tidewell.valvekeep: true"));
    const auto stamp = QRegularExpression(R"(\[(\d+) ms\] Connected org\.tidewell\.valvekeep: true)").match(log());
    QVERIFY(stamp.hasMatch());
    QVERIFY2(stamp.captured(1).toInt() < 8000, qPrintable(stamp.captured(0)));
    // Nor does the manager hold the quit.
    const QString answer = callQuitApp();
    QVERIFY2(answer.startsWith(QLatin1String("reply quitApp")), qPrintable(answer));
    QVERIFY(m_pourdeck->waitForFinished(20000));
    QCOMPARE(m_pourdeck->exitCode(), 0);
}

// The board turns hot and a barrel fails while another program holds the
// store: the card shows the error at once, and the "System Hot" row is
// written once the lock is gone.
void TstPourdeckProgram::hotWhileLocked()
{
    PourTest::clearShortLog();
    QVERIFY(start("zemlo"));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    QVERIFY(holdLock(m_lock));
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "71000\n"));
    // The page polls the temperature every 10 s; the row meets the lock.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("database is locked, waiting"), 15000);
    m_wrenchdeck.send("emit zemloState 8 4 8 8 8");
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("EVENT onQmlZemloState: 8 4 8 8 8"), 5000);
    m_lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(shortLogHas({"Warning", "Pourdeck", "System Hot [71]"}), 10000);
}

void TstPourdeckProgram::showWhileLocked_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("portionControl");
    QTest::addColumn<QString>("readAgain"); // the line of the page's reload after the lock
    QTest::newRow("crew-service page") << "oskan" << "true"
                                       << "the lists were read after the store was locked";
    QTest::newRow("customer page") << "zemlo" << QString() << "barrel 1 = file:///";
}

// The service menu is left while another program holds the store: the
// window comes back at once, and the page reads the store once it can.
void TstPourdeckProgram::showWhileLocked()
{
    QFETCH(QString, type);
    QFETCH(QString, portionControl);
    QFETCH(QString, readAgain);
    QVERIFY(start(type, {}, false, portionControl));
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    m_wrenchdeck.send("emit showWrenchdeck");
    QVERIFY(QTest::qWaitFor([pid] { const WindowState w = windowOf(pid); return w.found && !w.viewable; }, 30000));

    QVERIFY(holdLock(m_lock));
    const int readBefore = log().count(readAgain);
    m_wrenchdeck.send("emit showPourdeck");
    // Bounded by the clock: a frozen program makes each look at the X
    // server slow, and QTRY counts only the pauses between looks.
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    m_lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(log().count(readAgain) > readBefore, 10000);
}

void TstPourdeckProgram::quitWhileLocked_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("portionControl");
    QTest::addColumn<bool>("hot"); // the board turns hot during the lock
    QTest::newRow("crew-service page shown again") << "oskan" << "true" << false;
    QTest::newRow("customer page, board hot") << "zemlo" << QString() << true;
}

// quitApp while another program holds the store: answered, and the program
// ends while the lock lasts; what it could not write it says.
void TstPourdeckProgram::quitWhileLocked()
{
    QFETCH(QString, type);
    QFETCH(QString, portionControl);
    QFETCH(bool, hot);
    QVERIFY(start(type, {}, false, portionControl));
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QVERIFY(holdLock(m_lock));
    if (hot) {
        QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "71000\n"));
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("database is locked, waiting"), 15000);
    } else {
        m_wrenchdeck.send("emit showWrenchdeck");
        QVERIFY(QTest::qWaitFor([pid] { const WindowState w = windowOf(pid); return w.found && !w.viewable; }, 30000));
        m_wrenchdeck.send("emit showPourdeck");
        QVERIFY(m_wrenchdeck.sync());
    }
    const QString answer = callQuitApp();
    QVERIFY2(answer.startsWith(QLatin1String("reply quitApp")), qPrintable(answer));
    QVERIFY(m_pourdeck->waitForFinished(20000));
    QVERIFY(m_lock.holding());
    QCOMPARE(m_pourdeck->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_pourdeck->exitCode(), 0);
    if (hot)
        QVERIFY(log().contains("not written: short log Pourdeck Warning \"System Hot [71]\""));
}

void TstPourdeckProgram::startWhileLocked_data()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("portionControl");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QPoint>("position"); // of the page once the store could be read
    QTest::addColumn<QString>("pageStarted");
    QTest::newRow("customer page") << "zemlo" << QString() << QStringList{}
                                   << QPoint(0, screen->virtualSize().height() - 361) << "barrel 1 = file:///";
    QTest::newRow("crew-service page") << "oskan" << "true" << QStringList{} << QPoint(0, 0)
                                       << "crew-service page started";
    QTest::newRow("started hidden, then shown") << "zemlo" << QString() << QStringList{"hide"}
                                                << QPoint(0, screen->virtualSize().height() - 361)
                                                << "barrel 1 = file:///";
}

// The program starts while another program holds the store: a window at
// once (a loading page), the bus answering, and the page once the store
// can be read.
void TstPourdeckProgram::startWhileLocked()
{
    QFETCH(QString, type);
    QFETCH(QString, portionControl);
    QFETCH(QStringList, args);
    QFETCH(QPoint, position);
    QFETCH(QString, pageStarted);
    QVERIFY(prepare(type, portionControl));
    QVERIFY(holdLock(m_lock));
    QVERIFY(launch(args));
    const qint64 pid = m_pourdeck->processId();
    if (args.contains("hide")) {
        // Hidden while the service program has the screen; shown on request
        // once the bus endpoint is there (its name, then its subscriptions).
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered("org.tidewell.pourdeck"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("start-up shows the loading page"), 10000);
        QVERIFY(!windowOf(pid).viewable);
        m_wrenchdeck.send("emit showPourdeck");
    }
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QVERIFY(!log().contains(pageStarted));

    m_lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(pageStarted), 15000);
    QVERIFY(QTest::qWaitFor(
        [pid, position] {
            const WindowState w = windowOf(pid);
            return w.viewable && w.position == position;
        },
        30000));
}

void TstPourdeckProgram::unusableStore_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("wrong key") << "key";
    QTest::newRow("cut to half") << "half";
}

// A start on a store that cannot be used: one line names the file and the
// reason, the pour screen runs and quits as ever, and the file's bytes stay
// as they were.
void TstPourdeckProgram::unusableStore()
{
    QFETCH(QString, damage);
    QVERIFY(prepare("zemlo"));
    const QString live = TidewellPaths::liveDatabaseFile();
    const QString secrets = TidewellPaths::secretsFile();
    const QString kept = m_root->file(QStringLiteral("/kept.db"));
    QFile::remove(kept);
    QVERIFY(QFile::copy(live, kept));
    QFile secretsFile(secrets);
    QVERIFY(secretsFile.open(QIODevice::ReadOnly));
    const QByteArray secretsText = secretsFile.readAll();
    secretsFile.close();
    auto restore = qScopeGuard([&] {
        QFile::remove(live);
        QFile::copy(kept, live);
        QFile f(secrets);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(secretsText);
    });
    if (damage == QLatin1String("key")) {
        QFile f(secrets);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("database_passphrase=not the key\n");
    } else {
        QFile f(live);
        QVERIFY(f.resize(f.size() / 2));
    }
    const auto hash = [&live] {
        QFile f(live);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray before = hash();

    QVERIFY(launch());
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning", 15000).isNull());
    const QString answer = callQuitApp();
    QVERIFY2(answer.startsWith(QLatin1String("reply quitApp")), qPrintable(answer));
    QVERIFY(m_pourdeck->waitForFinished(20000));
    QCOMPARE(m_pourdeck->exitCode(), 0);

    static const QRegularExpression storeLine(
        QStringLiteral("Store:|SQLERROR|query failed|malformed|not a database|Secrets:|database key"));
    const QStringList lines = log().split(QLatin1Char('\n')).filter(storeLine);
    QVERIFY2(lines.size() <= 4, qPrintable(QStringLiteral("%1 lines about the store, first: %2")
                                               .arg(lines.size())
                                               .arg(lines.mid(0, 3).join(QLatin1String(" | ")))));
    QCOMPARE(lines.filter(QStringLiteral("cannot be used")).size(), 1);
    QVERIFY(lines.filter(QStringLiteral("cannot be used")).at(0).contains(live));
    QVERIFY2(hash() == before, "the start changed the file");
}

void TstPourdeckProgram::stopSignalOnFullCard_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("roomAgain"); // the card has room again before the signal
    QTest::newRow("SIGTERM, card full") << int(SIGTERM) << false;
    QTest::newRow("SIGTERM, room again") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP, card full") << int(SIGHUP) << false;
    QTest::newRow("SIGINT, room again") << int(SIGINT) << true;
}

// A pour is counted while the card is full, then the system stops the
// program with a signal (a reboot, an update): the program ends as a quit
// does, so the kept pour is written when there is room again, and named in
// the log when there is none.
void TstPourdeckProgram::stopSignalOnFullCard()
{
    QFETCH(int, signal);
    QFETCH(bool, roomAgain);
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));

    // The crew-service page with one brand (pure valve 2) and one cup on the
    // left, on a card of its own.
    QVERIFY(prepare("oskan", "true"));
    {
        DatabaseBase base;
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("brandsEnabled"), QStringLiteral("1")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM syrups")));
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("INSERT INTO syrups (id, type, name, imageName, ratio, leftValves, rightValves, "
                           "waterValves, coverflowOrderLeft, coverflowOrderRight, calories) "
                           "VALUES (2, 'brand', 'Tea', '', '5.0', '2', '', '', 1, 0, '')")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM cups")));
        QVERIFY(DatabaseBase::genericQuery(
            QStringLiteral("INSERT INTO cups (id, enabled, image, label, time) VALUES (1, '1', '', 'S', '1.5')")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM pourStatisticsCounts")));
    }
    const QString dir = TidewellPaths::databaseDir();
    QTemporaryDir aside;
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    qint64 size = 0;
    for (const QString& f : files) {
        size += QFileInfo(dir + f).size();
        QVERIFY(QFile::copy(dir + f, aside.filePath(f)));
    }
    QVERIFY(MountNs::mountTmpfs(dir, size + 2 * 1024 * 1024));
    auto unmount = qScopeGuard([&] {
        cleanup();
        MountNs::unmount(dir);
    });
    for (const QString& f : files)
        QVERIFY(QFile::copy(aside.filePath(f), dir + f));
    PeerProcess valvekeep;
    QVERIFY(valvekeep.start({"--own", "valvekeep"}));

    QVERIFY(launch());
    const qint64 pid = m_pourdeck->processId();
    QVERIFY(QTest::qWaitFor([pid] { return windowOf(pid).viewable; }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("crew-service page started"), 15000);
    QFile filler(dir + QStringLiteral("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    // The brand chosen, then the cup poured and counted.
    const QRgb tile = qRgb(0x20, 0x26, 0x2e);
    QPair<QPoint, QPoint> tiles;
    QVERIFY(QTest::qWaitFor([&] { return !(tiles = tilesOfColour(tile)).first.isNull(); }, 10000));
    QVERIFY(click(tiles.first));
    QVERIFY(QTest::qWaitFor([&] { return !tilesOfColour(qRgb(0x1f, 0x6f, 0xb2)).first.isNull(); }, 10000));
    QVERIFY(click(tilesOfColour(tile).second));
    const QString started = valvekeep.waitFor("call uiMFVPour");
    QVERIFY2(started.endsWith(QLatin1String(" 512 0")), qPrintable(started));
    QCOMPARE(valvekeep.waitFor("call uiMFVPour"), QStringLiteral("call uiMFVPour 0 0 0"));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("is full: writes are refused"), 15000);
    QVERIFY(log().contains("Stat \"2\""));

    if (roomAgain)
        QVERIFY(filler.remove());
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QVERIFY(m_pourdeck->waitForFinished(20000));
    static const QRegularExpression dropped(QStringLiteral(R"(Stat: pour record dropped at quit: brand "2" )"
                                                           R"(flavors "0" count 1 msec \d+)"));
    if (roomAgain) {
        QVERIFY2(!log().contains(dropped), qPrintable(log().right(600)));
        DatabaseBase base;
        QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT sum(count) FROM pourStatisticsCounts")).toInt(),
                 1);
    } else {
        QVERIFY2(log().contains(dropped), qPrintable(log().right(600)));
    }
    QCOMPARE(m_pourdeck->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_pourdeck->exitCode(), 0);
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    // Before any thread starts: a full card is a tmpfs of the test's own.
    MountNs::enter();
    // An X server of the test's own: the pointer's clicks reach this
    // program's window and no other test's.
    OwnXvfb xvfb("1920x1200x24", 100);
    if (!xvfb.isValid()) {
        fprintf(stderr, "the test's own Xvfb did not start\n");
        return 1;
    }
    QSqlCipher::registerDriver();
    QGuiApplication app(argc, argv);
    TstPourdeckProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pourdeckprogram.moc"
