/*
 * Builds the C++ objects that the shell's QML pages use and hands them to a QML context. The
 * constructor registers types once and opens the database. It then runs the caller's presets, and
 * only after that creates the table objects, helpers and singletons. So data written by the
 * presets is already in the database when those objects are made, for example the language read
 * for Settings. publish exposes the owned objects, the singletons, install paths and fixed
 * constants under the names the pages use. layBrandImages draws one plain coloured PNG per syrup
 * row and points that row's imageName at it.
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
#include "qmltypes.h"
#include "qsqlcipherdriver.h"
#include "quencocomport.h"
#include "rebooter.h"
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
    // Registration is guarded by a static flag, so building ShellObjects again in the same process
    // does not register anything twice.
    registerTypes();
    QSqlCipher::registerDriver();
    // This thread's connection lives as long as a table object does.
    m_databaseHelper = std::make_unique<DatabaseHelper>();
    DatabaseHelper::initializeDatabase();
    // presets is optional. When given, it runs on the initialized database before anything reads
    // from it.
    if (presets)
        presets();

    // Not owned here. Every object created with make_unique is owned through a unique_ptr member
    // and released by the defaulted destructor.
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
    // Calling getInstance here creates the singleton at this point in construction. publish later
    // hands the same instances to QML.
    EventSignaler::getInstance();
    m_marketingDataExport = std::make_unique<MarketingDataExport>();
    m_fileHelper = std::make_unique<FileHelper>();
    m_versions = std::make_unique<Versions>();
    m_screenshot = std::make_unique<Screenshot>(TidewellPaths::screenshotDir(), QStringLiteral("Tidewell"));
    m_sysMessage = std::make_unique<SystemMessagesExt>();
    IdleTimer::getInstance();
    AutoUpdater::getInstance();
    Rebooter::getInstance();
    Event::getInstance();
    // The singletons outlive this object. Qt::UniqueConnection keeps a second construction from
    // adding a duplicate connection, which would send the playlist twice.
    QObject::connect(EventSignaler::getInstance(), &EventSignaler::signalSetPlaylist, Event::getInstance(),
                     &Event::sendVideoPlaylist, Qt::UniqueConnection);
    m_settings = std::make_unique<Settings>();
    // Reads the language that the database, or the presets, hold at this point.
    m_settings->setLanguage(TableDictionary::getDictionaryValue(QStringLiteral("language")));
    m_launcher = std::make_unique<ScriptLauncher>();
    m_zemloControl = std::make_unique<ZemloControl>();
    m_time = std::make_unique<TimerControl>();
    // TimerControl is created and then initializeSleepMode is called at construction.
    m_time->initializeSleepMode();
    m_paths = std::make_unique<PagePaths>();
}

ShellObjects::~ShellObjects() = default;

void ShellObjects::registerTypes()
{
    // The flag is static, so it is shared by every instance for the whole process.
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
    // One id for each row in the syrups table.
    const QVariantList ids = DatabaseBase::genericGetIDs(QStringLiteral("SELECT id FROM syrups"));
    for (const QVariant& id : ids) {
        const QString file = folder + id.toString() + QStringLiteral(".png");
        QImage image(120, 120, QImage::Format_ARGB32);
        // The hue steps by 47 degrees per id and wraps at 360. Id 3 gives hue 141, and id 8 gives
        // 376 % 360 = 16.
        image.fill(QColor::fromHsv((id.toInt() * 47) % 360, 160, 220));
        // Stops at the first failure. Rows handled before it keep their new imageName.
        if (!image.save(file))
            return false;
        if (!DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET imageName=? WHERE id=?"),
                                        QVariantList{file, id}))
            return false;
    }
    // Reports false when the syrups table has no rows, even though nothing failed.
    return !ids.isEmpty();
}

void ShellObjects::publish(QQmlContext* c) const
{
    // Only pointers are published, so this object must outlive the QML context that uses them.
    c->setContextProperty(QStringLiteral("zemloCon"), m_zemloControl.get());
    c->setContextProperty(QStringLiteral("systemConfig"), m_systemConfig);
    c->setContextProperty(QStringLiteral("autoUpdater"), AutoUpdater::getInstance());
    c->setContextProperty(QStringLiteral("rebooter"), Rebooter::getInstance());
    c->setContextProperty(QStringLiteral("event"), Event::getInstance());
    c->setContextProperty(QStringLiteral("setting"), m_settings.get());
    c->setContextProperty(QStringLiteral("eventSignaler"), EventSignaler::getInstance());
    c->setContextProperty(QStringLiteral("qenDatabaseHelper"), m_databaseHelper.get());
    c->setContextProperty(QStringLiteral("qenTranslations"), m_translations.get());
    c->setContextProperty(QStringLiteral("qenTableDictionary"), m_dictionary.get());
    c->setContextProperty(QStringLiteral("qenTableStats"), m_stats.get());
    c->setContextProperty(QStringLiteral("qenTableMessages"), m_messages.get());
    c->setContextProperty(QStringLiteral("qenTablePlaylist"), m_playlist.get());
    c->setContextProperty(QStringLiteral("qenTableSyrups"), m_syrups.get());
    c->setContextProperty(QStringLiteral("qenTableWaterMapping"), m_waterMapping.get());
    c->setContextProperty(QStringLiteral("qenTableFlavorCombos"), m_flavorCombos.get());
    c->setContextProperty(QStringLiteral("qenTableValves"), m_valves.get());
    c->setContextProperty(QStringLiteral("qenTableCups"), m_cups.get());
    c->setContextProperty(QStringLiteral("qenTableManufacturerSetup"), m_manufacturerSetup.get());
    c->setContextProperty(QStringLiteral("engineeringPassword"), m_password.get());
    c->setContextProperty(QStringLiteral("qenMarketingDataExport"), m_marketingDataExport.get());
    c->setContextProperty(QStringLiteral("qenScriptLauncher"), m_launcher.get());
    c->setContextProperty(QStringLiteral("qenVersions"), m_versions.get());
    c->setContextProperty(QStringLiteral("qenFileHelper"), m_fileHelper.get());
    c->setContextProperty(QStringLiteral("qenScreenshot"), m_screenshot.get());
    c->setContextProperty(QStringLiteral("qenTime"), m_time.get());
    c->setContextProperty(QStringLiteral("sysMessage"), m_sysMessage.get());
    c->setContextProperty(QStringLiteral("qenPaths"), m_paths.get());
    // The install directories come from TidewellPaths. Pages read them as plain strings.
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_MANUALS"), TidewellPaths::manualsDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_SHARED"), TidewellPaths::picturesSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_UI"), TidewellPaths::picturesUiDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_SHARED"), TidewellPaths::videosSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_WALL"), TidewellPaths::videosWallDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_IOT"), TidewellPaths::iotDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_SOFTWARE_UPDATE"), TidewellPaths::updatesDir());
    c->setContextProperty(QStringLiteral("MEDIA_DIRECTORY"), FileHelper::mediaDirectory());
    c->setContextProperty(QStringLiteral("CW_ID"), QStringLiteral("CW"));
    c->setContextProperty(QStringLiteral("MW_ID"), QStringLiteral("MW"));
    c->setContextProperty(QStringLiteral("PW_ID"), QStringLiteral("PW"));
    c->setContextProperty(QStringLiteral("NW_ID"), QStringLiteral("NW"));
    // The width is published as an int and the height as a double.
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_WIDTH"), 300);
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_HEIGHT"), 216.0);
    // A bare 0 would pick the QObject* overload and publish null.
    c->setContextProperty(QStringLiteral("MFV_LEFT"), QVariant(0));
    // 1 is not a null pointer constant, so it takes the QVariant overload without a wrapper.
    c->setContextProperty(QStringLiteral("MFV_RIGHT"), 1);
    // Each side's valve names are published as plain string lists, one list per kind of valve.
    c->setContextProperty(QStringLiteral("waterValvesLeft"), QStringList{"CW1", "CW2", "PW1", "PW2"});
    c->setContextProperty(QStringLiteral("brandValvesLeft"),
                          QStringList{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "A1", "A2", "A3"});
    c->setContextProperty(QStringLiteral("flavorValvesLeft"), QStringList{"F1", "F2", "F3", "F4"});
    c->setContextProperty(QStringLiteral("waterValvesRight"), QStringList{"CW3", "CW4", "PW3", "PW4"});
    c->setContextProperty(QStringLiteral("brandValvesRight"),
                          QStringList{"S8", "S9", "S10", "S11", "S12", "S13", "S14", "A4", "A5", "A6"});
    c->setContextProperty(QStringLiteral("flavorValvesRight"), QStringList{"F5", "F6", "F7", "F8"});
    // The pages get a window scale of 1.
    c->setContextProperty(QStringLiteral("windowScale"), 1);
}
