// Qt Quick tests of the service shell: the root page, the service menu and
// its pages, run under Xvfb on the program's real objects. The runner lays a
// private install tree (the database, the scripts as recording fakes) and
// runs on a session bus of its own; TestCase files in qml/ click, type and
// check. Any QML warning fails the run.
#include "autoupdater.h"
#include "databasehelper.h"
#include "engineeringpassword.h"
#include "enums.h"
#include "event.h"
#include "idletimer.h"
#include "pagepaths.h"
#include "privatebus.h"
#include "qmlsystemmessagescontroller.h"
#include "qsqlcipherdriver.h"
#include "rebooter.h"
#include "scriptlauncher.h"
#include "settings.h"
#include "shellenv.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tablemanufacturersetup.h"
#include "tablemessages.h"
#include "tablemodel.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tabletranslations.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "testroot.h"
#include "tidewellpaths.h"
#include "timercontrol.h"
#include "uiconfig.h"
#include "versions.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QtQuickTest>
#include <cstdio>
#include <memory>


// Qt Quick Test calls applicationAvailable once the application object exists, then
// qmlEngineAvailable for each engine it makes. The first slot builds and owns the objects; the
// second only exposes them. Setup must outlive every engine, which holds as main keeps it on the
// stack across the whole run.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root = std::make_unique<TestRoot>();
        // qFatal ends the whole run at once, since no test could pass without the install tree.
        if (!m_root->isValid())
            qFatal("the install tree could not be laid");
        QSqlCipher::registerDriver();
        // This thread's connection lives as long as a table object does.
        m_databaseHelper = std::make_unique<DatabaseHelper>();
        // The three dictionary values below are written only after this call and before any table
        // object is constructed.
        DatabaseHelper::initializeDatabase();
        {
            // Known before the objects read them: the model, a fixed
            // engineering password, no customisation pending.
            TableDictionary::setDictionaryValue(QStringLiteral("systemType"), QStringLiteral("oskan"));
            TableDictionary::setDictionaryValue(QStringLiteral("ep"), QStringLiteral("4242"));
            TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
        }
        m_env = std::make_unique<ShellEnv>();
        // The || stops at the first failure, so layBrandImages is not tried when layFakes fails.
        if (!m_env->layFakes() || !m_env->layBrandImages())
            qFatal("the fakes could not be laid");

        // Uncreatable: QML can read the SystemType enum values through UiConfig but cannot
        // instantiate it.
        qmlRegisterUncreatableType<UiConfig>("MyLibrary", 2, 0, "SystemType",
                                             QStringLiteral("Cannot create SystemType enum"));
        qmlRegisterType<QMLSystemMessagesController>("MyLibrary", 2, 0, "QMLSystemMessagesController");
        qmlRegisterType<Enums>("MyLibrary", 2, 0, "Enums");
        qmlRegisterType<TableModel>("MyLibrary", 2, 0, "TableModel");
        // TimerControl is registered at version 2.1 and the others at 2.0, so QML that uses
        // TimerControl must import MyLibrary 2.1.
        qmlRegisterType<TimerControl>("MyLibrary", 2, 1, "TimerControl");

        // The program's objects, as main builds them.
        m_systemConfig = UiConfig::getInstance();
        m_translations = std::make_unique<TableTranslations>();
        m_dictionary = std::make_unique<TableDictionary>();
        m_stats = std::make_unique<TableStats>();
        m_syrups = std::make_unique<TableSyrups>();
        m_messages = std::make_unique<TableMessages>();
        m_waterMapping = std::make_unique<TableWaterMapping>();
        m_flavorCombos = std::make_unique<TableFlavorCombos>();
        m_valves = std::make_unique<TableValves>();
        m_cups = std::make_unique<TableCups>();
        m_manufacturerSetup = std::make_unique<TableManufacturerSetup>();
        m_password = std::make_unique<EngineeringPassword>();
        m_versions = std::make_unique<Versions>();
        // The returned pointers are not kept here; qmlEngineAvailable fetches each through
        // getInstance again.
        IdleTimer::getInstance();
        AutoUpdater::getInstance();
        Rebooter::getInstance();
        Event::getInstance();
        m_settings = std::make_unique<Settings>();
        m_launcher = std::make_unique<ScriptLauncher>();
        m_time = std::make_unique<TimerControl>();
        // Called once, right after construction and before any engine sees qenTime.
        m_time->initializeSleepMode();
        m_paths = std::make_unique<PagePaths>();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ShellEnv::installMessageHandler();
        // The engine is the connection context, so the lambda goes with the engine. Each QQmlError
        // adds one to the count that main turns into a failing exit code.
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings)
                ShellEnv::countWarning(w.toString());
        });

        QQmlContext* c = engine->rootContext();
        // These names are what the QML pages look up. A renamed or dropped one becomes a reference
        // error in QML, and as a warning it fails the run.
        c->setContextProperty(QStringLiteral("systemConfig"), m_systemConfig);
        c->setContextProperty(QStringLiteral("autoUpdater"), AutoUpdater::getInstance());
        c->setContextProperty(QStringLiteral("rebooter"), Rebooter::getInstance());
        c->setContextProperty(QStringLiteral("event"), Event::getInstance());
        c->setContextProperty(QStringLiteral("setting"), m_settings.get());
        c->setContextProperty(QStringLiteral("qenDatabaseHelper"), m_databaseHelper.get());
        c->setContextProperty(QStringLiteral("qenTranslations"), m_translations.get());
        c->setContextProperty(QStringLiteral("qenTableDictionary"), m_dictionary.get());
        c->setContextProperty(QStringLiteral("qenTableStats"), m_stats.get());
        c->setContextProperty(QStringLiteral("qenTableMessages"), m_messages.get());
        c->setContextProperty(QStringLiteral("qenTableSyrups"), m_syrups.get());
        c->setContextProperty(QStringLiteral("qenTableWaterMapping"), m_waterMapping.get());
        c->setContextProperty(QStringLiteral("qenTableFlavorCombos"), m_flavorCombos.get());
        c->setContextProperty(QStringLiteral("qenTableValves"), m_valves.get());
        c->setContextProperty(QStringLiteral("qenTableCups"), m_cups.get());
        c->setContextProperty(QStringLiteral("qenTableManufacturerSetup"), m_manufacturerSetup.get());
        c->setContextProperty(QStringLiteral("engineeringPassword"), m_password.get());
        c->setContextProperty(QStringLiteral("qenScriptLauncher"), m_launcher.get());
        c->setContextProperty(QStringLiteral("qenVersions"), m_versions.get());
        c->setContextProperty(QStringLiteral("qenTime"), m_time.get());
        c->setContextProperty(QStringLiteral("qenPaths"), m_paths.get());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_MANUALS"), TidewellPaths::manualsDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_SHARED"), TidewellPaths::picturesSharedDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_UI"), TidewellPaths::picturesUiDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_SHARED"), TidewellPaths::videosSharedDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_WALL"), TidewellPaths::videosWallDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_IOT"), TidewellPaths::iotDir());
        c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_SOFTWARE_UPDATE"), TidewellPaths::updatesDir());
        // The folder name is appended with no separator, so the result is a valid path only when
        // mediaDir() ends in one.
        c->setContextProperty(QStringLiteral("MEDIA_DIRECTORY"), TidewellPaths::mediaDir() + QStringLiteral("quenwick"));
        c->setContextProperty(QStringLiteral("CW_ID"), QStringLiteral("CW"));
        c->setContextProperty(QStringLiteral("MW_ID"), QStringLiteral("MW"));
        c->setContextProperty(QStringLiteral("PW_ID"), QStringLiteral("PW"));
        c->setContextProperty(QStringLiteral("NW_ID"), QStringLiteral("NW"));
        c->setContextProperty(QStringLiteral("IMAGE_BRAND_WIDTH"), 300);
        c->setContextProperty(QStringLiteral("IMAGE_BRAND_HEIGHT"), 216.0);
        // A bare 0 is a null pointer constant and would pick the QObject* overload, setting a null
        // object. QVariant(0) keeps it the number 0. The literal 1 on the next line has no such
        // ambiguity.
        c->setContextProperty(QStringLiteral("MFV_LEFT"), QVariant(0));
        c->setContextProperty(QStringLiteral("MFV_RIGHT"), 1);
        // The valve names are split into a left and a right half that pair with MFV_LEFT 0 and
        // MFV_RIGHT 1. Each side lists 4 water, 10 brand (7 S, 3 A) and 4 flavor names.
        c->setContextProperty(QStringLiteral("waterValvesLeft"), QStringList{"CW1", "CW2", "PW1", "PW2"});
        c->setContextProperty(QStringLiteral("brandValvesLeft"),
                              QStringList{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "A1", "A2", "A3"});
        c->setContextProperty(QStringLiteral("flavorValvesLeft"), QStringList{"F1", "F2", "F3", "F4"});
        c->setContextProperty(QStringLiteral("waterValvesRight"), QStringList{"CW3", "CW4", "PW3", "PW4"});
        c->setContextProperty(QStringLiteral("brandValvesRight"),
                              QStringList{"S8", "S9", "S10", "S11", "S12", "S13", "S14", "A4", "A5", "A6"});
        c->setContextProperty(QStringLiteral("flavorValvesRight"), QStringList{"F5", "F6", "F7", "F8"});
        c->setContextProperty(QStringLiteral("windowScale"), 1);
        c->setContextProperty(QStringLiteral("testEnv"), m_env.get());
    }

private:
    // Members are destroyed in reverse order of declaration, so m_root goes last and m_env next to
    // last: the install tree outlives every object that uses it.
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ShellEnv> m_env;
    // Not owned; it comes from UiConfig::getInstance and is never deleted here.
    UiConfig* m_systemConfig = nullptr;
    std::unique_ptr<TableTranslations> m_translations;
    std::unique_ptr<TableDictionary> m_dictionary;
    std::unique_ptr<TableStats> m_stats;
    std::unique_ptr<TableSyrups> m_syrups;
    std::unique_ptr<TableMessages> m_messages;
    std::unique_ptr<TableWaterMapping> m_waterMapping;
    std::unique_ptr<TableFlavorCombos> m_flavorCombos;
    std::unique_ptr<TableValves> m_valves;
    std::unique_ptr<TableCups> m_cups;
    std::unique_ptr<TableManufacturerSetup> m_manufacturerSetup;
    std::unique_ptr<EngineeringPassword> m_password;
    std::unique_ptr<DatabaseHelper> m_databaseHelper;
    std::unique_ptr<Versions> m_versions;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ScriptLauncher> m_launcher;
    std::unique_ptr<TimerControl> m_time;
    std::unique_ptr<PagePaths> m_paths;
};

int main(int argc, char** argv)
{
    // The tests own the program's bus name.
    PrivateBus::ensure(argc, argv);
    Setup setup;
    // The return value is the number of failed tests. QUICK_TEST_SOURCE_DIR comes from the build
    // and names the folder of TestCase files.
    const int failed = quick_test_main_with_setup(argc, argv, "shell", QUICK_TEST_SOURCE_DIR, &setup);
    // Warnings turn a passing run into a failure without hiding a real count. With 0 failures and
    // 3 warnings it prints the message and returns 1; with 2 failures and any warnings it returns
    // 2.
    if (ShellEnv::warningCount() > 0) {
        fprintf(stderr, "%d QML warning(s) during the shell tests\n", ShellEnv::warningCount());
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_shell.moc"
