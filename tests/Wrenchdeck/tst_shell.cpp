// Qt Quick tests of the service shell: the root page, the service menu and
// its pages, run under Xvfb on the program's real objects. The runner lays a
// private install tree (the database, the scripts as recording fakes) and
// runs on a session bus of its own; TestCase files in qml/ click, type and
// check. Any QML warning fails the run.
#include "mountns.h"
#include "privatebus.h"
#include "quickexit.h"
#include "shellenv.h"
#include "shellobjects.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "zsimulator.h"

#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root = std::make_unique<TestRoot>();
        if (!m_root->isValid())
            qFatal("the install tree could not be laid");
        // The controller board on pseudo-terminals, found by the controller
        // API's port search.
        zsim::Options options;
        options.dir = m_simDir.path().toStdString();
        m_sim = std::make_unique<zsim::Simulator>(options);
        std::string error;
        if (!m_sim->start(&error))
            qFatal("the simulated controller board did not start: %s", error.c_str());
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS",
                QStringLiteral("%1:%2")
                    .arg(QString::fromStdString(m_sim->path(zsim::PortId::Ui)),
                         QString::fromStdString(m_sim->path(zsim::PortId::Merch)))
                    .toLocal8Bit());
        // The fakes first: the screen-sleep object runs "xset" when built.
        m_env = std::make_unique<ShellEnv>();
        if (!m_env->layFakes())
            qFatal("the fakes could not be laid");
        m_objects = std::make_unique<ShellObjects>([] {
            // Known before the objects read them: the model, a fixed
            // engineering password, no customisation pending.
            TableDictionary::setDictionaryValue(QStringLiteral("systemType"), QStringLiteral("oskan"));
            TableDictionary::setDictionaryValue(QStringLiteral("ep"), QStringLiteral("4242"));
            TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
        });
        if (!m_env->layBrandImages())
            qFatal("the brand images could not be laid");
        // A test file that does not parse ends the process at once: the
        // controller worker stops first.
        QuickExit::arm([this] { teardown(); });
    }

    // The program's objects (and their threads) go first, the install tree
    // last.
    void teardown()
    {
        m_env.reset();
        m_objects.reset();
        m_root.reset();
        m_sim.reset();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ShellEnv::installMessageHandler();
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings)
                ShellEnv::countWarning(w.toString());
        });

        QQmlContext* c = engine->rootContext();
        m_objects->publish(c);
        c->setContextProperty(QStringLiteral("testEnv"), m_env.get());
    }

private:
    QTemporaryDir m_simDir{QStringLiteral("/tmp/tw-shellsim-XXXXXX")};
    std::unique_ptr<zsim::Simulator> m_sim;
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ShellObjects> m_objects;
    std::unique_ptr<ShellEnv> m_env;
};

int main(int argc, char** argv)
{
    // USB drives are tmpfs mounts of this process only (root; else the drive
    // cases skip); entered before any thread starts.
    MountNs::enter();
    // The tests own the program's bus name.
    PrivateBus::ensure(argc, argv);
    // The sales chart draws through the graphics view: a widget application,
    // as the program's own.
    QApplication app(argc, argv);
    Setup setup;
    QuickExit::Guard exitGuard;
    const int failed = quick_test_main_with_setup(argc, argv, "shell", QUICK_TEST_SOURCE_DIR, &setup);
    // The test log is gone; what the objects log while they stop goes to the
    // default handler.
    qInstallMessageHandler(nullptr);
    if (ShellEnv::warningCount() > 0) {
        fprintf(stderr, "%d QML warning(s) during the shell tests\n", ShellEnv::warningCount());
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_shell.moc"
