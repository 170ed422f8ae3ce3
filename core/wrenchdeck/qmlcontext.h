#pragma once
// The service program's objects as its pages know them: one place that
// publishes every context property under its page name, used by main and by
// every test and benchmark that loads the pages.

class QObject;
class QQmlContext;

struct WrenchdeckContext
{
    QObject* zemloControl = nullptr;        // zemloCon
    QObject* systemConfig = nullptr;        // systemConfig
    QObject* autoUpdater = nullptr;         // autoUpdater
    QObject* rebooter = nullptr;            // rebooter
    QObject* event = nullptr;               // event
    QObject* settings = nullptr;            // setting
    QObject* eventSignaler = nullptr;       // eventSignaler
    QObject* databaseHelper = nullptr;      // qenDatabaseHelper
    QObject* translations = nullptr;        // qenTranslations
    QObject* dictionary = nullptr;          // qenTableDictionary
    QObject* stats = nullptr;               // qenTableStats
    QObject* messages = nullptr;            // qenTableMessages
    QObject* playlist = nullptr;            // qenTablePlaylist
    QObject* syrups = nullptr;              // qenTableSyrups
    QObject* waterMapping = nullptr;        // qenTableWaterMapping
    QObject* flavorCombos = nullptr;        // qenTableFlavorCombos
    QObject* valves = nullptr;              // qenTableValves
    QObject* cups = nullptr;                // qenTableCups
    QObject* manufacturerSetup = nullptr;   // qenTableManufacturerSetup
    QObject* engineeringPassword = nullptr; // engineeringPassword
    QObject* marketingDataExport = nullptr; // qenMarketingDataExport
    QObject* scriptLauncher = nullptr;      // qenScriptLauncher
    QObject* versions = nullptr;            // qenVersions
    QObject* fileHelper = nullptr;          // qenFileHelper
    QObject* screenshot = nullptr;          // qenScreenshot
    QObject* timerControl = nullptr;        // qenTime
    QObject* sysMessage = nullptr;          // sysMessage
    QObject* pagePaths = nullptr;           // qenPaths
    QObject* runningWork = nullptr;         // runningWork
};

// The objects (step 16), then the install paths and constants (step 17).
void publishWrenchdeckObjects(QQmlContext* context, const WrenchdeckContext& objects);
void publishWrenchdeckConstants(QQmlContext* context);
// The pages' window scale (step 19).
void publishWrenchdeckWindowScale(QQmlContext* context);
