#pragma once
// The pour program's QML types and the objects its pages know, registered
// and published in one place for main and for every test that loads its
// pages.

class QObject;
class QQmlContext;

// The types of the portion-control page (start-up step 1, before the log
// handler), the enumerations (step 4) and the item types (step 10).
void registerPourdeckSdkTypes();
void registerPourdeckEnums();
void registerPourdeckItemTypes();
// All three, for tests.
void registerPourdeckTypes();

struct PourdeckContext
{
    QObject* systemConfig = nullptr;          // systemConfig
    QObject* event = nullptr;                 // event
    QObject* viewer = nullptr;                // viewer
    QObject* eventSignaler = nullptr;         // eventSignaler
    QObject* databaseBase = nullptr;          // qenDatabaseBase
    QObject* dictionary = nullptr;            // qenTableDictionary
    QObject* waterMapping = nullptr;          // qenTableWaterMapping
    QObject* scriptLauncher = nullptr;        // qenScriptLauncher
    QObject* crewServiceController = nullptr; // CrewServiceController
    QObject* elapsedTimerLeft = nullptr;      // qenElapsedTimerLeft
    QObject* elapsedTimerRight = nullptr;     // qenElapsedTimerRight
};

// The objects, install paths and constants of the pages (step 10).
void publishPourdeckContext(QQmlContext* context, const PourdeckContext& objects);
