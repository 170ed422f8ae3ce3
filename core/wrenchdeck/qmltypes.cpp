/*
 * Registers the service program's C++ classes with QML so that pages can import them as types, and
 * registers one metatype. For an uncreatable type, pages can use its enums and objects, but any
 * attempt to construct one in QML fails with the given text. Creatable types can be declared in a
 * page, and three classes add their own types through a static registerTypes. All of it has to run
 * before an engine loads a page that imports these modules.
 */
#include "qmltypes.h"

#include "databasehelper.h"
#include "enums.h"
#include "qmldatetimecontroller.h"
#include "filehelper.h"
#include "qmlfileview.h"
#include "networkmanageraccesspointlistmodel.h"
#include "networkmanagerconnectionsettings.h"
#include "networkmanagerinterfacelistmodel.h"
#include "networkmanagerwireddevice.h"
#include "qmlnetworksetupcontroller.h"
#include "qmlnetinfocontroller.h"
#include "qmlwallcontroller.h"
#include "qmlsystemmessagescontroller.h"
#include "quencocomport.h"
#include "scriptlauncher.h"
#include "systemmessagesext.h"
#include "tablemodel.h"
#include "timercontrol.h"
#include "uiconfig.h"
#include "versions.h"
#include "zemloconfigqml.h"
#include "zemloenums.h"
#include "zemlomerchthread.h"
#include "zemlomessage.h"

#include <QtQml>

void registerWrenchdeckTypes()
{
    // UiConfig appears in QML under the name SystemType, and ZemloEnums keeps its own name; pages
    // reach only their enum values through these names.
    qmlRegisterUncreatableType<UiConfig>("MyLibrary", 2, 0, "SystemType",
                                         QStringLiteral("Cannot create SystemType enum"));
    qmlRegisterUncreatableType<ZemloEnums>("MyLibrary", 2, 0, "ZemloEnums",
                                           QStringLiteral("Cannot create ZemloEnums enum"));
    // The network set-up's models and wrappers come only from its controller.
    qmlRegisterUncreatableType<NetworkManagerInterfaceListModel>(
        "MyLibrary", 2, 0, "NetworkManagerInterfaceListModel",
        QStringLiteral("Cannot create NetworkManagerInterfaceListModel. Use QMLNetworkSetupController to create the model."));
    qmlRegisterUncreatableType<NetworkManagerWiredDevice>(
        "MyLibrary", 2, 0, "NetworkManagerWiredDevice",
        QStringLiteral("Cannot create NetworkManagerWiredDevice. Use QMLNetworkSetupController to create the object."));
    qmlRegisterUncreatableType<NetworkManagerAccessPointListModel>(
        "MyLibrary", 2, 0, "NetworkManagerAccessPointListModel",
        QStringLiteral("Cannot create NetworkManagerAccessPointListModel. Use QMLNetworkSetupController to create the model."));
    // Unlike the three before it, the connection settings object is reached through an access
    // point list model, as its error text says.
    qmlRegisterUncreatableType<NetworkManagerConnectionSettings>(
        "MyLibrary", 2, 0, "NetworkManagerConnectionSettings",
        QStringLiteral("Cannot create NetworkManagerConnectionSettings. Use NetworkManagerAccessPointListModel to access the object."));
    // These classes register their own types at this point, after the uncreatable MyLibrary types
    // and before the creatable ones.
    QuencoComPort::registerTypes();
    ZemloMerchThread::registerTypes();
    SystemMessagesExt::registerTypes();
    qmlRegisterType<ScriptLauncher>("Tidewell.scriptLauncher", 1, 0, "scriptLauncher");
    qmlRegisterType<DatabaseHelper>("Tidewell.databasehelper", 1, 0, "databaseHelper");
    qmlRegisterType<Versions>("Tidewell.versions", 1, 0, "versions");
    qmlRegisterType<QMLFileView>("MyLibrary", 2, 0, "QMLFileView");
    qmlRegisterType<QMLWallController>("MyLibrary", 2, 0, "QMLWallController");
    qmlRegisterType<QMLSystemMessagesController>("MyLibrary", 2, 0, "QMLSystemMessagesController");
    qmlRegisterType<QMLDateTimeController>("MyLibrary", 2, 0, "QMLDateTimeController");
    qmlRegisterType<QMLNetInfoController>("MyLibrary", 2, 0, "QMLNetInfoController");
    qmlRegisterType<FileHelper>("MyLibrary", 2, 0, "FileHelper");
    qmlRegisterType<QMLNetworkSetupController>("MyLibrary", 2, 0, "QMLNetworkSetupController");
    qmlRegisterType<Enums>("MyLibrary", 2, 0, "Enums");
    qmlRegisterType<TableModel>("MyLibrary", 2, 0, "TableModel");
    // TimerControl is registered as version 2.1 while the rest of MyLibrary is 2.0. A page
    // importing MyLibrary 2.0 sees every type here except TimerControl, which needs an import of
    // 2.1.
    qmlRegisterType<TimerControl>("MyLibrary", 2, 1, "TimerControl");
    // ZemloConfigQml is known to pages as ZemloConfig.
    qmlRegisterType<ZemloConfigQml>("MyLibrary", 2, 0, "ZemloConfig");
    // Registering the name lets SHARED_ZEMLO_MESSAGE values travel in QVariants and through queued
    // signal connections between threads.
    qRegisterMetaType<SHARED_ZEMLO_MESSAGE>("SHARED_ZEMLO_MESSAGE");
}
