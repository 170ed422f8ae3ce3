/*
 * Makes the pour program's C++ types and shared objects reachable from its QML pages.
 * registerPourdeckTypes runs three groups of type registrations under the import names QuencoSDK,
 * MyLibrary and QuencoMultiTouch; these must run before a page that imports those names is loaded.
 * publishPourdeckContext copies each pointer from a PourdeckContext into the given QML context
 * under a fixed name. It also adds the picture, video and script directories and a few constants.
 * A page created in that context reads them as plain global names, such as event and
 * eventSignaler.
 */
#include "pourqml.h"

#include "crewservicecontroller.h"
#include "elapsedtimer.h"
#include "multitouchhandler.h"
#include "selectionitem.h"
#include "tempcontroller.h"
#include "tidewellpaths.h"
#include "uiconfig.h"
#include "zemloenums.h"

#include <QQmlContext>
#include <QtQml>

void registerPourdeckSdkTypes()
{
    // Pages can create these two types after importing QuencoSDK 1.0.
    qmlRegisterType<SelectionItem>("QuencoSDK", 1, 0, "SelectionItem");
    qmlRegisterType<CrewServiceController>("QuencoSDK", 1, 0, "CrewServiceController");
}

void registerPourdeckEnums()
{
    // Uncreatable: pages can read the enums as SystemType members but cannot instantiate them; the
    // string is the error given if one tries. UiConfig is exposed under the name SystemType.
    qmlRegisterUncreatableType<UiConfig>("MyLibrary", 1, 0, "SystemType",
                                         QStringLiteral("Cannot create SystemType enum"));
    qmlRegisterUncreatableType<ZemloEnums>("MyLibrary", 1, 0, "ZemloEnums",
                                           QStringLiteral("Cannot create ZemloEnums enum"));
}

void registerPourdeckItemTypes()
{
    qmlRegisterType<MultiTouchHandler>("QuencoMultiTouch", 1, 0, "MultiTouchHandler");
    qmlRegisterType<ElapsedTimer>("MyLibrary", 1, 0, "ElapsedTimer");
    // Registered as 2.0 while the rest of MyLibrary is 1.0, so a page needs the 2.0 import to use
    // it.
    qmlRegisterType<TempController>("MyLibrary", 2, 0, "TempController");
}

void registerPourdeckTypes()
{
    registerPourdeckSdkTypes();
    registerPourdeckEnums();
    registerPourdeckItemTypes();
}

void publishPourdeckContext(QQmlContext* c, const PourdeckContext& o)
{
    c->setContextProperty(QStringLiteral("systemConfig"), o.systemConfig);
    // The pages call menuClicked, userActive and mainIsRunning through this name.
    c->setContextProperty(QStringLiteral("event"), o.event);
    c->setContextProperty(QStringLiteral("viewer"), o.viewer);
    c->setContextProperty(QStringLiteral("eventSignaler"), o.eventSignaler);
    c->setContextProperty(QStringLiteral("qenDatabaseBase"), o.databaseBase);
    c->setContextProperty(QStringLiteral("qenTableDictionary"), o.dictionary);
    c->setContextProperty(QStringLiteral("qenTableWaterMapping"), o.waterMapping);
    c->setContextProperty(QStringLiteral("qenScriptLauncher"), o.scriptLauncher);
    c->setContextProperty(QStringLiteral("CrewServiceController"), o.crewServiceController);
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_POURDECK"), TidewellPaths::picturesPourDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_WRENCHDECK"), TidewellPaths::picturesUiDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_PICTURES_SHARED"), TidewellPaths::picturesSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_VIDEOS_SHARED"), TidewellPaths::videosSharedDir());
    c->setContextProperty(QStringLiteral("TIDEWELL_LOCATION_POURDECK_SCRIPTS"), TidewellPaths::pourScriptsDir());
    // Fixed here, so pages cannot turn on development mode or the mouse through this context.
    c->setContextProperty(QStringLiteral("developmentMode"), false);
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_WIDTH"), 300);
    // The width is published as an int and the height as a double.
    c->setContextProperty(QStringLiteral("IMAGE_BRAND_HEIGHT"), 216.0);
    c->setContextProperty(QStringLiteral("qenElapsedTimerLeft"), o.elapsedTimerLeft);
    c->setContextProperty(QStringLiteral("qenElapsedTimerRight"), o.elapsedTimerRight);
    c->setContextProperty(QStringLiteral("mouseEnabled"), false);
}
