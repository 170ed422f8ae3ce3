/*
 * Builds the service program's objects in the order main builds them and exposes them to QML. The
 * constructor registers types and the cipher driver, creates the database helper and brings the
 * database to its defaults, runs the caller's presets, and only then builds the table objects,
 * singletons, settings, launcher, controller and timer, so each object reads the preset values
 * when it is built. publish() gathers pointers to the owned objects and the singletons into one
 * WrenchdeckContext and hands it to the program's publishing functions. The QML context borrows
 * these pointers, so ShellObjects must outlive any engine it was published into.
 */
#include "shellobjects.h"

#include "autoupdater.h"
#include "databasehelper.h"
#include "engineeringpassword.h"
#include "enums.h"
#include "event.h"
#include "eventsignaler.h"
#include "filehelper.h"
#include "idletimer.h"
#include "marketingdataexport.h"
#include "qmlwallcontroller.h"
#include "pagepaths.h"
#include "qmlsystemmessagescontroller.h"
#include "qmlcontext.h"
#include "qmltypes.h"
#include "qsqlcipherdriver.h"
#include "quencocomport.h"
#include "rebooter.h"
#include "runningwork.h"
#include "scriptlauncher.h"
#include "screenshot.h"
#include "settings.h"
#include "systemmessagesext.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tablemanufacturersetup.h"
#include "tablemessages.h"
#include "tablemodel.h"
#include "tableplaylist.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tabletranslations.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "tidewellpaths.h"
#include "timercontrol.h"
#include "uiconfig.h"
#include "versions.h"
#include "zemloconfigqml.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zemloenums.h"
#include "zemlomerchthread.h"
#include "zemlomessage.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

ShellObjects::ShellObjects(const std::function<void()>& presets)
{
    // Guarded by a process-wide flag, so building a second ShellObjects in the same test process
    // does not register the QML types again.
    registerTypes();
    QSqlCipher::registerDriver();
    // This thread's connection lives as long as a table object does.
    m_databaseHelper = std::make_unique<DatabaseHelper>();
    // Needs the helper above to exist first, because it works through this thread's connection.
    DatabaseHelper::initializeDatabase();
    // Runs after the database holds its defaults and before any table or settings object is built,
    // so values the presets write are the ones those objects read.
    if (presets)
        presets();

    m_systemConfig = UiConfig::getInstance();
    m_translations = std::make_unique<TableTranslations>();
    m_dictionary = std::make_unique<TableDictionary>();
    m_stats = std::make_unique<TableStats>();
    m_playlist = std::make_unique<TablePlaylist>();
    m_syrups = std::make_unique<TableSyrups>();
    m_messages = std::make_unique<TableMessages>();
    m_waterMapping = std::make_unique<TableWaterMapping>();
    m_flavorCombos = std::make_unique<TableFlavorCombos>();
    m_valves = std::make_unique<TableValves>();
    m_cups = std::make_unique<TableCups>();
    m_manufacturerSetup = std::make_unique<TableManufacturerSetup>();
    m_password = std::make_unique<EngineeringPassword>();
    EventSignaler::getInstance();
    m_marketingDataExport = std::make_unique<MarketingDataExport>();
    m_fileHelper = std::make_unique<FileHelper>();
    m_versions = std::make_unique<Versions>();
    m_screenshot = std::make_unique<Screenshot>(TidewellPaths::screenshotDir(), QStringLiteral("Tidewell"));
    m_sysMessage = std::make_unique<SystemMessagesExt>();
    RunningWork::getInstance();
    IdleTimer::getInstance();
    AutoUpdater::getInstance();
    Rebooter::getInstance();
    Event::getInstance();
    // UniqueConnection matters because both ends are singletons: a second ShellObjects in one
    // process would otherwise connect them twice and send every playlist twice.
    QObject::connect(EventSignaler::getInstance(), &EventSignaler::signalSetPlaylist, Event::getInstance(),
                     &Event::sendVideoPlaylist, Qt::UniqueConnection);
    m_settings = std::make_unique<Settings>();
    // The language comes from the dictionary table, so a preset that writes "language" decides the
    // language the pages start in.
    m_settings->setLanguage(TableDictionary::getDictionaryValue(QStringLiteral("language")));
    m_launcher = std::make_unique<ScriptLauncher>();
    m_zemloPublisher = std::make_unique<ZemloEventPublisher>();
    // The publisher is declared before the control, so the control is destroyed first and never
    // outlives the publisher it was given.
    m_zemloControl = std::make_unique<ZemloControl>(m_zemloPublisher.get());
    m_time = std::make_unique<TimerControl>();
    m_time->initializeSleepMode();
    m_paths = std::make_unique<PagePaths>();
}

ShellObjects::~ShellObjects() = default;

void ShellObjects::registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerWrenchdeckTypes();
    // No wall datagram may leave the machine: the wall coordinator listens on
    // a free loopback port and sends to the loopback discard port.
    QMLWallController::setEndpoints(QHostAddress(QHostAddress::LocalHost), 0, QHostAddress(QHostAddress::LocalHost), 9);
}

bool ShellObjects::layBrandImages()
{
    const QString folder = TidewellPaths::picturesSharedDir() + QStringLiteral("Brands/");
    QDir().mkpath(folder);
    const QVariantList ids = DatabaseBase::genericGetIDs(QStringLiteral("SELECT id FROM syrups"));
    for (const QVariant& id : ids) {
        const QString file = folder + id.toString() + QStringLiteral(".png");
        QImage image(120, 120, QImage::Format_ARGB32);
        // The hue depends on the id, so neighbouring syrups get different colours: id 3 gives 141
        // degrees and id 8 gives 376 % 360 = 16.
        image.fill(QColor::fromHsv((id.toInt() * 47) % 360, 160, 220));
        // Stops at the first failure; syrups handled before it keep their new image.
        if (!image.save(file))
            return false;
        if (!DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET imageName=? WHERE id=?"),
                                        QVariantList{file, id}))
            return false;
    }
    // An empty syrups table counts as failure, so a test cannot pass without any image having been
    // laid.
    return !ids.isEmpty();
}

void ShellObjects::publish(QQmlContext* c) const
{
    WrenchdeckContext o;
    o.zemloControl = m_zemloControl.get();
    o.systemConfig = m_systemConfig;
    o.autoUpdater = AutoUpdater::getInstance();
    o.rebooter = Rebooter::getInstance();
    o.event = Event::getInstance();
    o.settings = m_settings.get();
    o.eventSignaler = EventSignaler::getInstance();
    o.databaseHelper = m_databaseHelper.get();
    o.translations = m_translations.get();
    o.dictionary = m_dictionary.get();
    o.stats = m_stats.get();
    o.messages = m_messages.get();
    o.playlist = m_playlist.get();
    o.syrups = m_syrups.get();
    o.waterMapping = m_waterMapping.get();
    o.flavorCombos = m_flavorCombos.get();
    o.valves = m_valves.get();
    o.cups = m_cups.get();
    o.manufacturerSetup = m_manufacturerSetup.get();
    o.engineeringPassword = m_password.get();
    o.marketingDataExport = m_marketingDataExport.get();
    o.scriptLauncher = m_launcher.get();
    o.versions = m_versions.get();
    o.fileHelper = m_fileHelper.get();
    o.screenshot = m_screenshot.get();
    o.timerControl = m_time.get();
    o.sysMessage = m_sysMessage.get();
    o.pagePaths = m_paths.get();
    o.runningWork = RunningWork::getInstance();
    // The objects are published first, then the constants and the window scale.
    publishWrenchdeckObjects(c, o);
    publishWrenchdeckConstants(c);
    publishWrenchdeckWindowScale(c);
}
