// Figures of the service shell, each with a baseline from the same run:
// - start-up: time from the start of the Wrenchdeck process to the first
//   frame of its root page under Xvfb, against a bare Qt Quick window of the
//   same size (bench_shell_bare); the median of several starts of each. The
//   first frame is the first "Frame rendered" line of the scene graph's
//   timing output (QSG_RENDER_TIMING) of either program;
// - memory: the resident size of a process showing the root page 60 s after
//   its start with the menu closed, and after opening and closing every page
//   of the menu 20 times; each the median of three readings half a second
//   apart. The first round carries the first-use costs of every page, once
//   in the program's life; the goal is on what the other 19 rounds keep (a
//   page opened again must not grow the program: under 5 MB).
// Output lines: "BENCH <stack>.<name> <value> <unit> [goal]".
#include "privatebus.h"
#include "shellobjects.h"
#include "tabledictionary.h"
#include "testroot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void report(const char* stack, const char* name, double value, const char* unit, const char* goal = "")
{
    std::printf("BENCH %s.%s %.3f %s %s\n", stack, name, value, unit, goal);
    std::fflush(stdout);
}

// Milliseconds from the start of `program` to its first rendered frame;
// -1 when none came within 60 s. The program is stopped afterwards.
double firstFrameMs(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QSG_RENDER_TIMING"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    QByteArray pending;
    double result = -1;
    while (result < 0 && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        pending += process.readAll();
        if (pending.contains("Frame rendered"))
            result = clock.nsecsElapsed() / 1e6;
        const int cut = pending.lastIndexOf('\n');
        if (result < 0 && cut >= 0)
            pending.remove(0, cut + 1);
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Resident set size of this process in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The median of three readings of the resident size, half a second apart.
double settledMb()
{
    std::vector<double> readings;
    for (int i = 0; i < 3; ++i) {
        spin(500);
        readings.push_back(residentMb());
    }
    return median(readings);
}

void startup(const TestRoot& root)
{
    const QString wrenchdeck = TestRoot::buildDir() + QStringLiteral("/Wrenchdeck/Wrenchdeck");
    const QString bare = TestRoot::buildDir() + QStringLiteral("/bench/shell/bench_shell_bare");
    Q_UNUSED(root);
    // The first start of the program brings the database up; not counted.
    firstFrameMs(wrenchdeck, {});
    firstFrameMs(bare, {});
    std::vector<double> shellTimes, bareTimes;
    for (int i = 0; i < 5; ++i) {
        bareTimes.push_back(firstFrameMs(bare, {}));
        shellTimes.push_back(firstFrameMs(wrenchdeck, {}));
    }
    std::printf("BASELINE bare shell\n");
    report("bare", "first_frame", median(bareTimes), "ms", "n=5");
    report("shell", "first_frame", median(shellTimes), "ms", "n=5");
}

void memory(int idleSeconds)
{
    ShellObjects objects([] {
        TableDictionary::setDictionaryValue(QStringLiteral("ep"), QStringLiteral("4242"));
        TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
    });
    ShellObjects::layBrandImages();
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    objects.publish(view.rootContext());
    view.setSource(QUrl(QStringLiteral("qrc:/Wrenchdeck/qml/main.qml")));
    view.resize(1920, 1080);
    view.show();

    spin(idleSeconds * 1000);
    view.engine()->collectGarbage();
    const double idle = settledMb();

    QObject* root = view.rootObject();
    QObject* frame = root->findChild<QObject*>(QStringLiteral("mainMenuBackgound"));
    QObject* menu = root->findChild<QObject*>(QStringLiteral("serviceMenu"));
    QMetaObject::invokeMethod(root, "login", Q_ARG(QVariant, QStringLiteral("4242")));
    if (qEnvironmentVariableIsSet("TIDEWELL_BENCH_VERBOSE")) {
        spin(500);
        std::printf("  menu shown: %.1f MB (idle %.1f MB)\n", residentMb(), idle);
    }
    std::vector<QObject*> pages;
    for (QQuickItem* item : qobject_cast<QQuickItem*>(frame)->childItems()) {
        if (item != menu && item->property("showMenu").isValid())
            pages.push_back(item);
    }
    double afterFirstRound = 0;
    for (int round = 0; round < 20; ++round) {
        for (QObject* page : pages) {
            QMetaObject::invokeMethod(page, "showAsChild", Q_ARG(QVariant, QVariant::fromValue(menu)));
            spin(30);
            QMetaObject::invokeMethod(page, "exitMenu");
            spin(30);
            if (round == 0 && qEnvironmentVariableIsSet("TIDEWELL_BENCH_VERBOSE"))
                std::printf("  %s: %.1f MB\n", qPrintable(page->objectName()), residentMb());
        }
        if (round == 0) {
            view.engine()->collectGarbage();
            afterFirstRound = settledMb();
        }
        if (qEnvironmentVariableIsSet("TIDEWELL_BENCH_VERBOSE"))
            std::printf("round %d: %.1f MB\n", round + 1, residentMb());
    }
    // Back to the login as the technician's Log out does (nothing kept).
    const bool returned = QMetaObject::invokeMethod(root, "exitUI", Q_ARG(QVariant, QVariant()));
    if (!returned) {
        std::fprintf(stderr, "bench_shell: the root page's exitUI could not be called\n");
        std::exit(1);
    }
    spin(500);
    view.engine()->collectGarbage();
    const double afterPages = settledMb();

    // The first round carries the first-use costs of every page (data, images,
    // glyphs, and under Xvfb the shaders that the software OpenGL driver
    // compiles); the later rounds show what opening a page again keeps.
    std::printf("shell memory: %zu pages opened and closed 20 times\n", pages.size());
    std::printf("BASELINE idle pages\n");
    report("idle", "resident", idle, "MB", "n=3");
    report("pages", "resident", afterPages, "MB", "n=3");
    report("pages", "growth", afterPages - idle, "MB", "n=3");
    report("pages", "growth_after_first_round", afterPages - afterFirstRound, "MB", "n=3 goal value < 5 MB");
}

// The programs' debug lines would drown the figures.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    // Every Wrenchdeck started here, and the shell of the memory figure, own
    // the program's bus name: a session bus of this run's own.
    PrivateBus::ensure(argc, argv);
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    TestRoot root;
    if (!root.isValid())
        return 1;
    const int idleSeconds = qEnvironmentVariableIsSet("TIDEWELL_BENCH_IDLE_SECONDS")
                                ? qEnvironmentVariableIntValue("TIDEWELL_BENCH_IDLE_SECONDS")
                                : 60;
    // TIDEWELL_BENCH_ONLY=startup or =memory runs one of the two.
    const QString only = qEnvironmentVariable("TIDEWELL_BENCH_ONLY");
    if (only.isEmpty() || only == QLatin1String("startup"))
        startup(root);
    if (only.isEmpty() || only == QLatin1String("memory"))
        memory(idleSeconds);
    return 0;
}
