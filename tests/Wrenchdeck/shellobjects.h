#pragma once
// The service program's objects as main builds them, and their publication
// into a QML context under the names main gives them, for the shell's tests
// and benchmarks. Needs the install tree in place ($TIDEWELL_ROOT) and an
// application object.

#include <QObject>
#include <functional>
#include <memory>

class QQmlContext;
class DatabaseHelper;
class EngineeringPassword;
class MarketingDataExport;
class FileHelper;
class PagePaths;
class ScriptLauncher;
class Screenshot;
class Settings;
class SystemMessagesExt;
class TableCups;
class TableDictionary;
class TableFlavorCombos;
class TableManufacturerSetup;
class TableMessages;
class TablePlaylist;
class TableStats;
class TableSyrups;
class TableTranslations;
class TableValves;
class TableWaterMapping;
class TimerControl;
class UiConfig;
class Versions;
class ZemloControl;
class ZemloEventPublisher;

class ShellObjects
{
public:
    // Registers the types (once), brings the database up to the defaults,
    // runs `presets` (settings the objects read when they are built), then
    // builds the objects. The controller API starts its worker, which
    // searches the serial ports (TIDEWELL_EXTRA_SERIAL_PORTS adds some).
    explicit ShellObjects(const std::function<void()>& presets = {});
    ~ShellObjects();

    // The QML types and metatypes, registered as main registers them.
    static void registerTypes();

    // Gives every syrup a brand image of this install tree (the defaults
    // name images of the board's picture folder).
    static bool layBrandImages();

    // Sets every object and constant as a context property.
    void publish(QQmlContext* context) const;

private:
    std::unique_ptr<DatabaseHelper> m_databaseHelper;
    UiConfig* m_systemConfig = nullptr;
    std::unique_ptr<TableTranslations> m_translations;
    std::unique_ptr<TableDictionary> m_dictionary;
    std::unique_ptr<TableStats> m_stats;
    std::unique_ptr<TablePlaylist> m_playlist;
    std::unique_ptr<TableSyrups> m_syrups;
    std::unique_ptr<TableMessages> m_messages;
    std::unique_ptr<TableWaterMapping> m_waterMapping;
    std::unique_ptr<TableFlavorCombos> m_flavorCombos;
    std::unique_ptr<TableValves> m_valves;
    std::unique_ptr<TableCups> m_cups;
    std::unique_ptr<TableManufacturerSetup> m_manufacturerSetup;
    std::unique_ptr<EngineeringPassword> m_password;
    std::unique_ptr<MarketingDataExport> m_marketingDataExport;
    std::unique_ptr<FileHelper> m_fileHelper;
    std::unique_ptr<Versions> m_versions;
    std::unique_ptr<Screenshot> m_screenshot;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SystemMessagesExt> m_sysMessage;
    std::unique_ptr<ScriptLauncher> m_launcher;
    std::unique_ptr<ZemloEventPublisher> m_zemloPublisher;
    std::unique_ptr<ZemloControl> m_zemloControl;
    std::unique_ptr<TimerControl> m_time;
    std::unique_ptr<PagePaths> m_paths;
};
