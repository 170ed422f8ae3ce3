// Qt Quick tests of the controller pages of the Zemlo model under Xvfb: the
// root page and the service menu on the program's real objects, with the
// controller board simulated on pseudo-terminals (its UI and merchandiser
// ports found by the controller API's own port search) and two null-modem
// pairs as the cables of the cable test. TestCase files in zemlo/ click and
// check; `rig` gives them the simulator, the install tree's brand images and
// screenshots of one item. Any QML warning fails the run.
#include "privatebus.h"
#include "quickexit.h"
#include "shellenv.h"
#include "shellobjects.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "tidewellpaths.h"
#include "zsimulator.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<zsim::Simulator> startSim(const QString& dir, bool board)
{
    zsim::Options o;
    o.dir = dir.toStdString();
    o.ui = board;
    o.merch = board;
    o.nullModem = !board;
    auto sim = std::make_unique<zsim::Simulator>(o);
    std::string error;
    if (!sim->start(&error))
        qFatal("the simulator did not start: %s", error.c_str());
    return sim;
}

QString pathOf(const zsim::Simulator& sim, zsim::PortId p)
{
    return QString::fromStdString(sim.path(p));
}

} // namespace

// The simulated board and cables, for the QML tests.
class Rig : public QObject
{
    Q_OBJECT
public:
    Rig()
    {
        board = startSim(m_boardDir.path(), true);
        merchCable = startSim(m_merchDir.path(), false);
        uiCable = startSim(m_uiDir.path(), false);
        // The technician plugs the cables' near ends in during the test.
        merchCable->unplug(zsim::PortId::NullA);
        uiCable->unplug(zsim::PortId::NullA);
    }

    QString ports() const
    {
        return QStringList{pathOf(*board, zsim::PortId::Ui), pathOf(*board, zsim::PortId::Merch),
                           pathOf(*merchCable, zsim::PortId::NullA), pathOf(*merchCable, zsim::PortId::NullB),
                           pathOf(*uiCable, zsim::PortId::NullA), pathOf(*uiCable, zsim::PortId::NullB)}
            .join(QLatin1Char(':'));
    }

    // One line of the simulator's control language ("barrel 2 defrost",
    // "error raise 31", "unplug ui", ...); the answer starts with "ok".
    Q_INVOKABLE QString sim(const QString& line) { return QString::fromStdString(board->command(line.toStdString())); }

    // Plugs or unplugs a cable's near end ("merch" or "ui").
    Q_INVOKABLE bool cable(const QString& which, bool plugged)
    {
        zsim::Simulator* s = which == QLatin1String("merch") ? merchCable.get() : uiCable.get();
        return plugged ? s->plug(zsim::PortId::NullA) : s->unplug(zsim::PortId::NullA);
    }

    Q_INVOKABLE int barrelState(int index)
    {
        return board->withBoard([index](zsim::Board& b) { return int(b.barrelState[index]); });
    }

    Q_INVOKABLE void setBarrelState(int index, int state)
    {
        board->withBoard([index, state](zsim::Board& b) { b.setBarrelState(index, uint8_t(state)); });
    }

    // The keys pressed on the board's menu since the last clearKeys().
    Q_INVOKABLE QVariantList keyPresses()
    {
        QVariantList keys;
        for (uint16_t k : board->withBoard([](zsim::Board& b) { return b.keyPresses; }))
            keys << int(k);
        return keys;
    }
    Q_INVOKABLE void clearKeys()
    {
        board->withBoard([](zsim::Board& b) { b.keyPresses.clear(); });
    }

    // A brand image of `name` in the brand-card folder; its path.
    Q_INVOKABLE QString brandImage(const QString& name, const QString& color)
    {
        const QString folder = TidewellPaths::picturesSharedDir() + QStringLiteral("Brands/");
        QDir().mkpath(folder);
        QImage image(160, 160, QImage::Format_ARGB32);
        image.fill(QColor(color));
        const QString path = folder + name;
        return image.save(path, "PNG") ? path : QString();
    }

    Q_INVOKABLE bool removeFile(const QString& path) { return QFile::remove(path); }

    // A file of the source tree, as text ("" when missing).
    Q_INVOKABLE QString sourceFile(const QString& relative) const
    {
        QFile f(TestRoot::sourceDir() + QLatin1Char('/') + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The pixel colour at (x, y) of the item as shown.
    Q_INVOKABLE QString pixel(QQuickItem* item, int x, int y)
    {
        if (!item || !item->window())
            return QString();
        const QPointF p = item->mapToScene(QPointF(x, y));
        const QImage image = item->window()->grabWindow();
        return image.pixelColor(int(p.x()), int(p.y())).name();
    }

    // The item's part of the window as <shots>/<name>.png.
    Q_INVOKABLE QString shot(QQuickItem* item, const QString& name)
    {
        if (!item || !item->window())
            return QString();
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QImage image = item->window()->grabWindow().copy(r.toAlignedRect());
        const QString dir = QStringLiteral(SHELL_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        return image.save(path) ? path : QString();
    }

    std::unique_ptr<zsim::Simulator> board;
    std::unique_ptr<zsim::Simulator> merchCable;
    std::unique_ptr<zsim::Simulator> uiCable;

private:
    QTemporaryDir m_boardDir{QStringLiteral("/tmp/tw-zpsim-XXXXXX")};
    QTemporaryDir m_merchDir{QStringLiteral("/tmp/tw-zpmc-XXXXXX")};
    QTemporaryDir m_uiDir{QStringLiteral("/tmp/tw-zpuc-XXXXXX")};
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root = std::make_unique<TestRoot>();
        if (!m_root->isValid())
            qFatal("the install tree could not be laid");
        m_rig = std::make_unique<Rig>();
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", m_rig->ports().toLocal8Bit());
        m_env = std::make_unique<ShellEnv>();
        if (!m_env->layFakes())
            qFatal("the fakes could not be laid");
        m_objects = std::make_unique<ShellObjects>([] {
            TableDictionary::setDictionaryValue(QStringLiteral("systemType"), QStringLiteral("zemlo"));
            TableDictionary::setDictionaryValue(QStringLiteral("ep"), QStringLiteral("4242"));
            TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
            // The controller search every 6 s, so that the cable test's UI
            // check (twice this long) meets a whole one.
            TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), QStringLiteral("6000"));
        });
        // A test file that does not parse ends the process at once: the
        // controller worker stops first.
        QuickExit::arm([this] { teardown(); });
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
        c->setContextProperty(QStringLiteral("rig"), m_rig.get());
    }

    // The program's objects (and their threads) go first, the install tree
    // last.
    void teardown()
    {
        m_env.reset();
        m_objects.reset();
        m_rig.reset();
        m_root.reset();
    }

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<Rig> m_rig;
    std::unique_ptr<ShellObjects> m_objects;
    std::unique_ptr<ShellEnv> m_env;
};

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    // The application outlives the program's objects, as in the program's
    // own main: the controller worker stops (and the database connections
    // close) before it goes, never while it is being destroyed.
    QGuiApplication app(argc, argv);
    Setup setup;
    QuickExit::Guard exitGuard;
    const int failed = quick_test_main_with_setup(argc, argv, "zemlopages", QUICK_TEST_SOURCE_DIR, &setup);
    qInstallMessageHandler(nullptr);
    if (ShellEnv::warningCount() > 0) {
        fprintf(stderr, "%d QML warning(s) during the controller page tests\n", ShellEnv::warningCount());
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_zemlopages.moc"
