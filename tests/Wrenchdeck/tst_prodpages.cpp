// Qt Quick tests of the product pages of the valve-board model: the TestCase
// files in qml/ run against the program's real objects as context properties
// (the encrypted database of a private install tree, the table objects, the
// bus endpoint on a private session bus), with the test peer owning the
// hardware manager's name and recording the pours. Any QML warning, and any
// warning of the program's objects outside a deliberately failing save,
// fails the run.
#include "databasehelper.h"
#include "event.h"
#include "filehelper.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "runningwork.h"
#include "scriptlauncher.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tablemodel.h"
#include "tablesyrups.h"
#include "tabletranslations.h"
#include "tablewatermapping.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

#include "qmlcontext.h"
#include "quickwarnings.h"

namespace {
int g_warnings = 0;
bool g_expectErrors = false;
QtMessageHandler g_previous = nullptr;

void failOnWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !g_expectErrors
        && !isQuickTestStartupNotice(text)) {
        ++g_warnings;
        fprintf(stderr, "FAIL!  : warning during the page tests: %s\n", qPrintable(text));
    }
    if (g_previous)
        g_previous(type, context, text);
}

QVariantList toList(const QVariant& values)
{
    if (values.userType() == qMetaTypeId<QJSValue>())
        return values.value<QJSValue>().toVariant().toList();
    return values.toList();
}
} // namespace

// testSupport: what the QML tests need beside the program's objects.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString root READ root CONSTANT)
public:
    TestSupport(const QString& root, PeerProcess* peer, QObject* parent = nullptr)
        : QObject(parent), m_root(root), m_peer(peer)
    {
    }
    QString root() const { return m_root; }

    // Statements of the tests themselves, on the GUI thread's connection (so
    // temporary triggers reach the pages' statements).
    Q_INVOKABLE bool exec(const QString& sql, const QVariant& values = QVariant())
    {
        return DatabaseBase::genericQuery(sql, toList(values));
    }
    Q_INVOKABLE QVariantList rows(const QString& sql, const QVariant& values = QVariant())
    {
        return DatabaseBase::genericGetMapList(sql, toList(values)).toList();
    }
    Q_INVOKABLE QVariant value(const QString& sql, const QVariant& values = QVariant())
    {
        return rows(sql, values).value(0).toList().value(0);
    }

    // The product tables back to the defaults; every syrup shows an image of
    // this install tree, one colour per id.
    Q_INVOKABLE bool resetProducts()
    {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.refuse"));
        if (!TableSyrups::restoreTableDefaults() || !TableFlavorCombos::restoreTableDefaults()
            || !TableWaterMapping::restoreTableDefaults())
            return false;
        const QString folder = TidewellPaths::picturesSharedDir() + QStringLiteral("Brands/");
        QDir().mkpath(folder);
        const QVariantList ids = DatabaseBase::genericGetIDs(QStringLiteral("SELECT id FROM syrups"));
        for (const QVariant& id : ids) {
            const QString file = folder + id.toString() + QStringLiteral(".png");
            if (!writeImage(file, id.toInt()))
                return false;
            if (!exec(QStringLiteral("UPDATE syrups SET imageName=? WHERE id=?"), QVariantList{file, id}))
                return false;
        }
        return true;
    }

    Q_INVOKABLE static bool writeImage(const QString& path, int seed)
    {
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv((seed * 47) % 360, 160, 220));
        QPainter p(&image);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPixelSize(48);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
        p.end();
        return image.save(path);
    }

    // The hardware-manager peer's next line that starts with prefix.
    Q_INVOKABLE QString waitForPeer(const QString& prefix, int timeoutMs = 5000)
    {
        return m_peer->waitFor(prefix, timeoutMs);
    }
    // How many lines that start with prefix the peer printed since the last
    // read, once it printed everything it saw so far; -1 when it did not
    // answer. The lines are consumed.
    Q_INVOKABLE int countPeer(const QString& prefix)
    {
        QStringList lines;
        if (!m_peer->sync(&lines))
            return -1;
        int n = 0;
        for (const QString& line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Hands the peer a command (as "reply uiMFVPour none").
    Q_INVOKABLE bool sendPeer(const QString& command)
    {
        m_peer->send(command);
        return m_peer->sync();
    }
    Q_INVOKABLE void clearPeer()
    {
        m_peer->sync();
        m_peer->clear();
    }

    // Warnings of the store while a save is made to fail on purpose.
    Q_INVOKABLE void expectErrors(bool on) { g_expectErrors = on; }

    // Grabs the window of item into the screenshot folder as <name>.png.
    Q_INVOKABLE QString saveScreenshot(QQuickItem* item, const QString& name)
    {
        if (!item || !item->window())
            return QString();
        QDir().mkpath(QStringLiteral(PRODPAGES_SHOTS_DIR));
        const QString path = QStringLiteral(PRODPAGES_SHOTS_DIR "/%1.png").arg(name);
        return item->window()->grabWindow().save(path) ? path : QString();
    }

private:
    QString m_root;
    PeerProcess* m_peer;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root.reset(new TestRoot);
        if (!m_root->isValid())
            qFatal("no install tree");
        QSqlCipher::registerDriver();
        m_helper.reset(new DatabaseHelper);
        if (!DatabaseHelper::initializeDatabase())
            qFatal("database initialisation failed");
        if (!m_peer.start({QStringLiteral("--own"), QStringLiteral("valvekeep")}))
            qFatal("the hardware-manager test peer did not start");
        m_event = Event::getInstance();

        m_translations.reset(new TableTranslations);
        m_dictionary.reset(new TableDictionary);
        m_syrups.reset(new TableSyrups);
        m_waterMapping.reset(new TableWaterMapping);
        m_flavorCombos.reset(new TableFlavorCombos);
        m_launcher.reset(new ScriptLauncher);
        m_fileHelper.reset(new FileHelper);
        m_support.reset(new TestSupport(m_root->root(), &m_peer));
        qmlRegisterType<TableModel>("MyLibrary", 2, 0, "TableModel");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The test log installs its own handler for each file; ours goes on
        // top of it again and hands every line on.
        const QtMessageHandler current = qInstallMessageHandler(failOnWarnings);
        if (current != failOnWarnings)
            g_previous = current;

        QQmlContext* context = engine->rootContext();
        // The program's own publication, with the objects these pages use.
        WrenchdeckContext objects;
        objects.event = m_event;
        objects.databaseHelper = m_helper.get();
        objects.translations = m_translations.get();
        objects.dictionary = m_dictionary.get();
        objects.syrups = m_syrups.get();
        objects.waterMapping = m_waterMapping.get();
        objects.flavorCombos = m_flavorCombos.get();
        objects.scriptLauncher = m_launcher.get();
        objects.fileHelper = m_fileHelper.get();
        objects.runningWork = RunningWork::getInstance();
        publishWrenchdeckObjects(context, objects);
        publishWrenchdeckConstants(context);
        context->setContextProperty(QStringLiteral("testSupport"), m_support.get());
    }

    void cleanupTestCase()
    {
        m_peer.stop();
        m_support.reset();
        m_launcher.reset();
        m_fileHelper.reset();
        m_flavorCombos.reset();
        m_waterMapping.reset();
        m_syrups.reset();
        m_dictionary.reset();
        m_translations.reset();
        m_helper.reset();
    }

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseHelper> m_helper;
    PeerProcess m_peer;
    Event* m_event = nullptr;
    std::unique_ptr<TableTranslations> m_translations;
    std::unique_ptr<TableDictionary> m_dictionary;
    std::unique_ptr<TableSyrups> m_syrups;
    std::unique_ptr<TableWaterMapping> m_waterMapping;
    std::unique_ptr<TableFlavorCombos> m_flavorCombos;
    std::unique_ptr<ScriptLauncher> m_launcher;
    std::unique_ptr<FileHelper> m_fileHelper;
    std::unique_ptr<TestSupport> m_support;
};

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "prodpages", QUICK_TEST_SOURCE_DIR, &setup);
    if (g_warnings > 0) {
        fprintf(stderr, "%d warning(s) during the page tests\n", g_warnings);
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_prodpages.moc"
