/*
 * Publishes the service program's objects and fixed values as properties of a QML context, so its
 * pages reach them by global name. The objects come in a WrenchdeckContext, and each pointer field
 * goes out under one fixed page name. The constants are install directories, identifier texts,
 * image sizes and the valve names of each side; the window scale is set on its own. The header
 * orders the calls: objects, then constants, then the window scale. No function checks its
 * pointers, so a field left at nullptr is still published under its name.
 */
#include "qmlcontext.h"

#include "tidewellpaths.h"

#include <QDir>
#include <QQmlContext>
#include <QStringList>
#include <QVariant>

// Pages look these names up as text while they run, so renaming one breaks every page that uses it
// without any build error. Several differ from their field names: settings goes out as "setting",
// timerControl as "qenTime" and pagePaths as "qenPaths". Setting a name again on the same context
// replaces its earlier value.
void publishWrenchdeckObjects(QQmlContext* c, const WrenchdeckContext& o)
{
    c->setContextProperty(QStringLiteral("zemloCon"), o.zemloControl);
    c->setContextProperty(QStringLiteral("systemConfig"), o.systemConfig);
    c->setContextProperty(QStringLiteral("autoUpdater"), o.autoUpdater);
    c->setContextProperty(QStringLiteral("rebooter"), o.rebooter);
    c->setContextProperty(QStringLiteral("event"), o.event);
    c->setContextProperty(QStringLiteral("setting"), o.settings);
    c->setContextProperty(QStringLiteral("eventSignaler"), o.eventSignaler);
    c->setContextProperty(QStringLiteral("qenDatabaseHelper"), o.databaseHelper);
    c->setContextProperty(QStringLiteral("qenTranslations"), o.translations);
    c->setContextProperty(QStringLiteral("qenTableDictionary"), o.dictionary);
    c->setContextProperty(QStringLiteral("qenTableStats"), o.stats);
    c->setContextProperty(QStringLiteral("qenTableMessages"), o.messages);
    c->setContextProperty(QStringLiteral("qenTablePlaylist"), o.playlist);
    c->setContextProperty(QStringLiteral("qenTableSyrups"), o.syrups);
    c->setContextProperty(QStringLiteral("qenTableWaterMapping"), o.waterMapping);
    c->setContextProperty(QStringLiteral("qenTableFlavorCombos"), o.flavorCombos);
    c->setContextProperty(QStringLiteral("qenTableValves"), o.valves);
    c->setContextProperty(QStringLiteral("qenTableCups"), o.cups);
    c->setContextProperty(QStringLiteral("qenTableManufacturerSetup"), o.manufacturerSetup);
    c->setContextProperty(QStringLiteral("engineeringPassword"), o.engineeringPassword);
    c->setContextProperty(QStringLiteral("qenMarketingDataExport"), o.marketingDataExport);
    c->setContextProperty(QStringLiteral("qenScriptLauncher"), o.scriptLauncher);
    c->setContextProperty(QStringLiteral("qenVersions"), o.versions);
    c->setContextProperty(QStringLiteral("qenFileHelper"), o.fileHelper);
    c->setContextProperty(QStringLiteral("qenScreenshot"), o.screenshot);
    c->setContextProperty(QStringLiteral("qenTime"), o.timerControl);
    c->setContextProperty(QStringLiteral("sysMessage"), o.sysMessage);
    c->setContextProperty(QStringLiteral("qenPaths"), o.pagePaths);
    c->setContextProperty(QStringLiteral("runningWork"), o.runningWork);
}

void publishWrenchdeckConstants(QQmlContext* c)
{
    // Each directory is read from TidewellPaths when this function runs and is published as a
    // string, so a later change of those paths does not reach the pages.
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_MANUALS"), TidewellPaths::manualsDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_SHARED"), TidewellPaths::picturesSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_UI"), TidewellPaths::picturesUiDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_SHARED"), TidewellPaths::videosSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_WALL"), TidewellPaths::videosWallDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_IOT"), TidewellPaths::iotDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_SOFTWARE_UPDATE"), TidewellPaths::updatesDir());
    // USB drives are mounted in a folder named after the user.
    c->setContextProperty(QStringLiteral("MEDIA_DIRECTORY"),
                          TidewellPaths::mediaDir() + QDir(QDir::homePath()).dirName());
    // Each _ID property is the plain two-letter text that stands before _ID in its name.
    c->setContextProperty(QStringLiteral("CW_ID"), QStringLiteral("CW"));
    c->setContextProperty(QStringLiteral("MW_ID"), QStringLiteral("MW"));
    c->setContextProperty(QStringLiteral("PW_ID"), QStringLiteral("PW"));
    c->setContextProperty(QStringLiteral("NW_ID"), QStringLiteral("NW"));
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_WIDTH"), 300);
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_HEIGHT"), 216.0);
    // A bare 0 would pick the QObject* overload and publish null.
    c->setContextProperty(QStringLiteral("MFV_LEFT"), QVariant(0));
    // The literal 1 is not a null pointer constant, so unlike 0 above it takes the QVariant
    // overload directly.
    c->setContextProperty(QStringLiteral("MFV_RIGHT"), 1);
    // Each side gets three fixed name lists: 4 water, 10 brand and 4 flavor valves. The right side
    // continues the left's numbering, so CW3 follows CW2, S8 follows S7, A4 follows A3 and F5
    // follows F4.
    c->setContextProperty(QStringLiteral("waterValvesLeft"), QStringList{"CW1", "CW2", "PW1", "PW2"});
    c->setContextProperty(QStringLiteral("brandValvesLeft"),
                          QStringList{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "A1", "A2", "A3"});
    c->setContextProperty(QStringLiteral("flavorValvesLeft"), QStringList{"F1", "F2", "F3", "F4"});
    c->setContextProperty(QStringLiteral("waterValvesRight"), QStringList{"CW3", "CW4", "PW3", "PW4"});
    c->setContextProperty(QStringLiteral("brandValvesRight"),
                          QStringList{"S8", "S9", "S10", "S11", "S12", "S13", "S14", "A4", "A5", "A6"});
    c->setContextProperty(QStringLiteral("flavorValvesRight"), QStringList{"F5", "F6", "F7", "F8"});
}

void publishWrenchdeckWindowScale(QQmlContext* c)
{
    // This is a separate function so a caller can publish the scale at its own point, after the
    // other two; the value is always the integer 1.
    c->setContextProperty(QStringLiteral("windowScale"), 1);
}
