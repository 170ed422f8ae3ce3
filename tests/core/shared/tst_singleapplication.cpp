// The application object: exceptions from event handlers are caught and the
// program goes on; quitApp stops registered threads and leaves the loop.
#include "qtquick2applicationviewer.h"
#include "singleapplication.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

class Thrower : public QObject
{
public:
    int kind = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            if (kind == 0)
                throw std::runtime_error("boom");
            throw 42;
        }
        return QObject::event(e);
    }
};

QStringList g_lines;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_lines << msg;
}

} // namespace

int main(int argc, char** argv)
{
    SingleApplication app(argc, argv);
    int failures = 0;
    int passes = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            ++failures;
            fprintf(stderr, "FAIL: %s\n", what);
        } else {
            ++passes;
            fprintf(stdout, "PASS: %s\n", what);
        }
    };

    qInstallMessageHandler(capture);

    // Exceptions escaping event delivery are logged and count as unhandled.
    Thrower t;
    QEvent e(QEvent::User);
    check(!app.notify(&t, &e), "standard exception caught");
    check(g_lines.join('\n').contains("Exception thrown: boom"), "standard exception logged with what()");
    t.kind = 1;
    check(!app.notify(&t, &e), "other exception caught");
    check(g_lines.join('\n').contains("... exception thrown"), "other exception logged");

    // quitApp with a registered worker thread: the thread is stopped, events
    // queued by the worker are still delivered, then the loop ends.
    QThread worker;
    worker.start();
    app.appendThread(&worker);
    bool delivered = false;
    QObject receiver;
    QObject::connect(&worker, &QThread::finished, &receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    g_lines.clear();
    QTimer::singleShot(0, &app, &SingleApplication::quitApp);
    const int rc = app.exec();
    check(rc == 0, "exec returns 0 after quitApp");
    check(worker.isFinished(), "registered thread stopped");
    QCoreApplication::processEvents();
    check(delivered, "worker's queued signal delivered");
    const QString log = g_lines.join('\n');
    check(log.indexOf("quitting") >= 0 && log.indexOf("shutting down threads") > log.indexOf("quitting"),
          "quit logs in order");

    // A path that exists neither beside nor below the program's folder is kept.
    check(QtQuick2ApplicationViewerPrivate::adjustPath("no/such/file.qml") == "no/such/file.qml",
          "adjustPath leaves unknown paths");

    qInstallMessageHandler(nullptr);
    printf("%d passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}
