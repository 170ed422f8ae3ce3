// The system configuration against a real encrypted database in a private
// install tree: the type from the dictionary or the type file, the built-in
// geometry per type, the dictionary's overrides, signals and saving.
#include "logcapture.h"
#include "tabledictionary.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"
#include "tidewellpaths.h"
#include "uiconfig.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A configuration built anew for each case (the process's singleton is
// built only once).
class FreshConfig : public UiConfig
{
};

// The keys init deletes before each case, so every configuration is built from built-in values
// unless the case stores one; keys outside this list keep their rows.
const QStringList kConfigKeys = {
    "systemType", "systemModel", "screenWidth", "screenHeight", "serviceWidth", "serviceHeight",
    "videoWidth", "videoHeight", "videoXoffset", "videoYoffset", "mainWidth", "mainHeight",
    "brandHeight", "brandWidth", "brandSpacing", "mainGradient", "numBarrels",
};

// The stored value, or an invalid QVariant when the key is absent.
QVariant stored(const QString& name)
{
    // Values come back as text; a stored SQL NULL turns into a null QString wrapped in a valid
    // QVariant, not an invalid one.
    const QVariantList values =
        DatabaseBase::genericGetColumnList(QStringLiteral("SELECT value FROM dictionary WHERE name = ?"),
                                           QVariantList{name});
    return values.isEmpty() ? QVariant() : QVariant(values.first().toString());
}

void setStored(const QString& name, const QString& value)
{
    // On failure QVERIFY returns only from this helper; QtTest records the failure, but the
    // calling test runs on.
    QVERIFY(TableDictionary::setDictionaryValue(name, value));
}

void writeTypeFile(const QByteArray& content)
{
    // Truncating lets shorter content fully replace longer content; an empty QByteArray leaves a
    // zero-length file, which differs from having no file.
    QFile file(TidewellPaths::systemTypeFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

using Rows = QList<QPair<QString, QString>>;

// Every dictionary row in id order as name and value pairs, to compare the whole table before and
// after a save.
Rows allRows()
{
    Rows rows;
    const QVariantList list =
        DatabaseBase::genericGetMapList(QStringLiteral("SELECT name, value FROM dictionary ORDER BY id")).toList();
    for (const QVariant& row : list)
        rows.append({row.toList().value(0).toString(), row.toList().value(1).toString()});
    return rows;
}

} // namespace

class TestUiConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void systemType_data();
    void systemType();
    void builtInDefaults_data();
    void builtInDefaults();
    void dictionaryOverrides();
    void storedTextThatIsNoNumber_data();
    void storedTextThatIsNoNumber();
    void signalsOnlyOnChange();
    void saveToDbWritesOnlyItsKeys();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableDictionary> m_dictionary; // keeps this thread's connection
};

void TestUiConfig::initTestCase()
{
    QSqlCipher::registerDriver();
    // Installed before anything logs, so storedTextThatIsNoNumber can count the lines that name a
    // key.
    LogCapture::install();
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_dictionary = std::make_unique<TableDictionary>();
    QVERIFY(TableDictionary::initializeTable());
    QVERIFY(DatabaseBase::genericTableExists(QStringLiteral("dictionary")));
}

void TestUiConfig::init()
{
    // The name is bound; deleting an absent key is no error, so the loop also passes on a fresh
    // table.
    for (const QString& key : kConfigKeys)
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = ?"), QVariantList{key}));
    // Each case starts with neither a systemType key nor a type file; removing a missing file does
    // nothing.
    QFile::remove(TidewellPaths::systemTypeFile());
}

void TestUiConfig::systemType_data()
{
    QTest::addColumn<QVariant>("key");      // invalid: key absent
    QTest::addColumn<QVariant>("file");     // invalid: no type file
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("logged");    // a debug line expected, or empty

    // An invalid QVariant in the key or file column means that source is not set up.
    const QVariant none;
    // The stored key wins over the type file: a file saying oskan is ignored when the key is
    // zemlo.
    QTest::newRow("key zemlo, file not read") << QVariant("zemlo") << QVariant(QByteArray("oskan")) << int(UiConfig::ZEMLO) << "Zemlo" << "";
    QTest::newRow("key oskan") << QVariant("oskan") << none << int(UiConfig::OSKAN) << "Oskan Pro" << "";
    QTest::newRow("key zemlogateway") << QVariant("zemlogateway") << none << int(UiConfig::ZEMLOGATEWAY) << "Zemlo Gateway" << "";
    // Matching is exact: 'Zemlo' is logged as invalid, and the valid zemlo file is not used as a
    // fallback.
    QTest::newRow("key Zemlo is case-sensitive") << QVariant("Zemlo") << QVariant(QByteArray("zemlo")) << int(UiConfig::UNKNOWN) << "Unknown" << "Invalid system type:";
    QTest::newRow("key not stripped") << QVariant("zemlo ") << none << int(UiConfig::UNKNOWN) << "Unknown" << "Invalid system type:";
    // talvo is a known type, yet the key never selects it, and no log line is required.
    QTest::newRow("key talvo is never chosen") << QVariant("talvo") << none << int(UiConfig::UNKNOWN) << "Unknown" << "";
    // An empty key counts as absent, so the file is read and its use is logged.
    QTest::newRow("empty key, file zemlo") << QVariant("") << QVariant(QByteArray("zemlo")) << int(UiConfig::ZEMLO) << "Zemlo" << "System type from file:";
    // File text is trimmed of line feeds and blanks, but its case is kept, so OSKAN below gives
    // Unknown.
    QTest::newRow("file with line feed") << none << QVariant(QByteArray("zemlogateway\n")) << int(UiConfig::ZEMLOGATEWAY) << "Zemlo Gateway" << "";
    QTest::newRow("file with blanks around") << none << QVariant(QByteArray("  oskan \r\n")) << int(UiConfig::OSKAN) << "Oskan Pro" << "";
    QTest::newRow("file with unknown text") << none << QVariant(QByteArray("zemlo2\n")) << int(UiConfig::UNKNOWN) << "Unknown" << "Invalid system type:";
    QTest::newRow("file in capitals") << none << QVariant(QByteArray("OSKAN\n")) << int(UiConfig::UNKNOWN) << "Unknown" << "";
    // The two-byte and empty files are rejected on size; the parenthesis is escaped because the
    // text becomes a regular expression.
    QTest::newRow("file of 2 bytes") << none << QVariant(QByteArray("ab")) << int(UiConfig::UNKNOWN) << "Unknown" << "Invalid file size \\(";
    QTest::newRow("empty file") << none << QVariant(QByteArray()) << int(UiConfig::UNKNOWN) << "Unknown" << "Invalid file size \\(";
    // With no file the open fails, a line is logged, and the type is Unknown.
    QTest::newRow("no file") << none << none << int(UiConfig::UNKNOWN) << "Unknown" << "Failed to open";
}

void TestUiConfig::systemType()
{
    QFETCH(QVariant, key);
    QFETCH(QVariant, file);
    QFETCH(int, type);
    QFETCH(QString, model);
    QFETCH(QString, logged);

    if (key.isValid())
        setStored(QStringLiteral("systemType"), key.toString());
    if (file.isValid())
        writeTypeFile(file.toByteArray());
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^") + logged));

    FreshConfig config;
    QCOMPARE(config.getSystemType(), type);
    QCOMPARE(config.property("systemType").toInt(), type);
    QCOMPARE(config.systemModel(), model);
    QCOMPARE(config.getSystemModel(), model);
    // The key is read, never written.
    QCOMPARE(stored(QStringLiteral("systemType")), key.isValid() ? QVariant(key.toString()) : QVariant());
}

void TestUiConfig::builtInDefaults_data()
{
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("fileModel");
    QTest::addColumn<QString>("fccId");
    // brandWidth, brandHeight, brandSpacing, screenWidth, screenHeight,
    // videoWidth, videoHeight, videoXoffset, videoYoffset, serviceWidth,
    // serviceHeight, mainWidth, mainHeight, numBarrels
    QTest::addColumn<QList<int>>("numbers");

    // Per type, the expected values follow the order of the numbers column; fileModel is the model
    // with spaces turned into underscores.
    QTest::newRow("oskan") << "oskan" << "oskan" << "Oskan Pro" << "Oskan_Pro" << ""
                           << QList<int>{420, 300, 20, 1920, 1080, 1920, 1080, 0, 0, 1920, 1080, 1920, 360, 0};
    QTest::newRow("zemlo") << "zemlo" << "zemlo" << "Zemlo" << "Zemlo" << "QX7731KVA"
                           << QList<int>{420, 300, 20, 1920, 1080, 1810, 1080, 0, 55, 1920, 1079, 1920, 360, 4};
    QTest::newRow("zemlogateway") << "zemlogateway" << "zemlogateway" << "Zemlo Gateway" << "Zemlo_Gateway" << ""
                                  << QList<int>{420, 300, 10, 800, 480, 0, 0, 0, 0, 800, 480, 800, 480, 2};
    // Any other type text gives Unknown, an empty name, an empty FCC id and all numbers 0.
    QTest::newRow("unknown") << "something" << "" << "Unknown" << "Unknown" << ""
                             << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void TestUiConfig::builtInDefaults()
{
    QFETCH(QString, typeText);
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, fileModel);
    QFETCH(QString, fccId);
    QFETCH(QList<int>, numbers);

    // The type comes from the file with a trailing line feed; init removed the systemType key.
    writeTypeFile(typeText.toUtf8() + "\n");
    FreshConfig config;

    const char* const properties[] = {"brandWidth", "brandHeight", "brandSpacing", "screenWidth", "screenHeight",
                                      "videoWidth", "videoHeight", "videoXoffset", "videoYoffset", "serviceWidth",
                                      "serviceHeight", "mainWidth", "mainHeight", "numBarrels"};
    // properties and numbers share one order; a failing property is named in the message.
    for (int i = 0; i < numbers.size(); ++i)
        QVERIFY2(config.property(properties[i]).toInt() == numbers.at(i), properties[i]);
    QCOMPARE(config.getNumBarrels(), numbers.last());
    QCOMPARE(config.systemName(), name);
    QCOMPARE(config.systemModel(), model);
    QCOMPARE(config.system_Model(), fileModel);
    QCOMPARE(config.wifiFccId(), fccId);
    QCOMPARE(config.mainGradient(), false);
    QCOMPARE(config.mainXoffset(), 0);
    QCOMPARE(config.mainYoffset(), 0);

    // A first start stores the defaults for the keys the dictionary lacks,
    // except the brand-card size on the gateway, which is never read.
    const bool gateway = typeText == QLatin1String("zemlogateway");
    for (int i = 0; i < numbers.size(); ++i) {
        const QString key = QString::fromLatin1(properties[i]);
        if (gateway && (key == QLatin1String("brandWidth") || key == QLatin1String("brandHeight")))
            QVERIFY2(!stored(key).isValid(), properties[i]);
        else
            QVERIFY2(stored(key) == QVariant(QString::number(numbers.at(i))), properties[i]);
    }
    QCOMPARE(stored(QStringLiteral("systemModel")), QVariant(model));
    QCOMPARE(stored(QStringLiteral("mainGradient")), QVariant(QStringLiteral("false")));
    // The type read from the file is not written back as a key.
    QVERIFY(!stored(QStringLiteral("systemType")).isValid());
}

void TestUiConfig::dictionaryOverrides()
{
    // Overrides stored once and read under two types, to show which of them each type honours.
    setStored(QStringLiteral("screenHeight"), QStringLiteral("1440"));
    setStored(QStringLiteral("brandWidth"), QStringLiteral("500"));
    setStored(QStringLiteral("brandSpacing"), QStringLiteral("12"));
    // TRUE reads as true, while 'yes' in a later case reads as false.
    setStored(QStringLiteral("mainGradient"), QStringLiteral("TRUE"));
    setStored(QStringLiteral("numBarrels"), QStringLiteral("3"));
    setStored(QStringLiteral("systemModel"), QStringLiteral("Zemlo Gateway XL"));

    {
        setStored(QStringLiteral("systemType"), QStringLiteral("zemlo"));
        FreshConfig config;
        QCOMPARE(config.screenHeight(), 1440);
        QCOMPARE(config.brandWidth(), 500);
        QCOMPARE(config.brandSpacing(), 12);
        QCOMPARE(config.mainGradient(), true);
        QCOMPARE(config.numBarrels(), 3);
        QCOMPARE(config.systemModel(), QStringLiteral("Zemlo Gateway XL"));
        // system_Model follows the stored model, spaces turned into underscores; systemName and
        // the FCC id follow the type, not the stored model.
        QCOMPARE(config.system_Model(), QStringLiteral("Zemlo_Gateway_XL"));
        QCOMPARE(config.systemName(), QStringLiteral("zemlo"));
        QCOMPARE(config.wifiFccId(), QStringLiteral("QX7731KVA"));
    }
    {
        // The gateway keeps its built-in card size, but not its spacing.
        setStored(QStringLiteral("systemType"), QStringLiteral("zemlogateway"));
        FreshConfig config;
        QCOMPARE(config.brandWidth(), 420);
        QCOMPARE(config.brandHeight(), 300);
        QCOMPARE(config.brandSpacing(), 12);
        // The stored screen height applies whatever the type.
        QCOMPARE(config.screenHeight(), 1440);
    }
}

// A stored setting that is no number (damaged, or written by hand) leaves
// the built-in value of the model; the stored text stays for the technician.
void TestUiConfig::storedTextThatIsNoNumber_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("stored"); // key -> text; an invalid QVariant stores NULL
    QTest::addColumn<QVariantMap>("expected");

    // Each row maps keys to bad stored texts, and then to the built-in value each should fall back
    // to for that type.
    QTest::newRow("service screen: text and NULL")
        << "oskan" << QVariantMap{{"screenWidth", "abc"}, {"screenHeight", QVariant()}}
        << QVariantMap{{"screenWidth", 1920}, {"screenHeight", 1080}};
    QTest::newRow("pour window: unit and NULL")
        << "oskan" << QVariantMap{{"mainWidth", "1920px"}, {"mainHeight", QVariant()}}
        << QVariantMap{{"mainWidth", 1920}, {"mainHeight", 360}};
    // '4e2' is rejected rather than read as 400, an empty string counts as no number, and 'yes'
    // gives false.
    QTest::newRow("barrels, cards and gradient")
        << "zemlo" << QVariantMap{{"numBarrels", "four"}, {"brandSpacing", ""}, {"brandWidth", "4e2"},
                                  {"mainGradient", "yes"}}
        << QVariantMap{{"numBarrels", 4}, {"brandSpacing", 20}, {"brandWidth", 420}, {"mainGradient", false}};
    // A window size must be one a screen can show.
    QTest::newRow("window sizes of 0")
        << "oskan" << QVariantMap{{"screenWidth", "0"}, {"screenHeight", "0"}, {"mainWidth", "0"}}
        << QVariantMap{{"screenWidth", 1920}, {"screenHeight", 1080}, {"mainWidth", 1920}};
    QTest::newRow("negative window sizes")
        << "zemlo" << QVariantMap{{"serviceWidth", "-500"}, {"serviceHeight", "-1"}, {"mainHeight", "-360"}}
        << QVariantMap{{"serviceWidth", 1920}, {"serviceHeight", 1079}, {"mainHeight", 360}};
    // 2147483647 fits in an int yet is rejected as beyond any screen, as is 100000.
    QTest::newRow("window sizes beyond any screen")
        << "oskan" << QVariantMap{{"screenHeight", "100000"}, {"mainWidth", "2147483647"}}
        << QVariantMap{{"screenHeight", 1080}, {"mainWidth", 1920}};
    QTest::newRow("brand card sizes of 0 and negative")
        << "zemlo" << QVariantMap{{"brandWidth", "0"}, {"brandHeight", "-300"}}
        << QVariantMap{{"brandWidth", 420}, {"brandHeight", 300}};
    QTest::newRow("negative number of barrels") << "zemlo" << QVariantMap{{"numBarrels", "-1"}}
                                                << QVariantMap{{"numBarrels", 4}};
}

void TestUiConfig::storedTextThatIsNoNumber()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, expected);

    setStored(QStringLiteral("systemType"), type);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Storing through the dictionary first makes sure the row exists; the direct UPDATE then
        // writes the bad text, or SQL NULL, over it.
        setStored(it.key(), QStringLiteral("x"));
        if (it.value().isValid())
            QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE dictionary SET value = ? WHERE name = ?"),
                                               QVariantList{it.value(), it.key()}));
        else
            QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE dictionary SET value = NULL WHERE name = ?"),
                                               QVariantList{it.key()}));
    }
    // Cleared just before construction, so only this object's reads are counted.
    LogCapture::clear();
    {
        FreshConfig config;
        // A second read after construction still returns true with bad values present.
        QVERIFY(config.readFromDb());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(config.property(qPrintable(it.key())) == it.value(),
                     qPrintable(it.key() + " = " + config.property(qPrintable(it.key())).toString()));
    }
    // The stored text stays; each bad key is named in one line, however
    // often it is read.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QVariantList values = DatabaseBase::genericGetColumnList(
            QStringLiteral("SELECT value FROM dictionary WHERE name = ?"), QVariantList{it.key()});
        QCOMPARE(values.size(), 1);
        if (it.value().isValid())
            QCOMPARE(values.first().toString(), it.value().toString());
        else
            QVERIFY(values.first().isNull());
        int lines = 0;
        for (const QString& line : LogCapture::lines())
            lines += line.contains(QStringLiteral("\"%1\"").arg(it.key())) ? 1 : 0;
        QVERIFY2(lines == 1, qPrintable(QStringLiteral("%1: %2 lines").arg(it.key()).arg(lines)));
    }
}

void TestUiConfig::signalsOnlyOnChange()
{
    setStored(QStringLiteral("systemType"), QStringLiteral("oskan"));
    FreshConfig config;
    QSignalSpy data(&config, &UiConfig::dataChanged);
    QSignalSpy width(&config, &UiConfig::screenWidthChanged);
    QSignalSpy barrels(&config, &UiConfig::numBarrelsChanged);

    // Construction has already read the store, so an immediate reread changes nothing and emits
    // nothing.
    QVERIFY(config.readFromDb());
    QCOMPARE(data.count(), 0);

    setStored(QStringLiteral("screenWidth"), QStringLiteral("1280"));
    setStored(QStringLiteral("numBarrels"), QStringLiteral("2"));
    QVERIFY(config.readFromDb());
    QCOMPARE(config.screenWidth(), 1280);
    QCOMPARE(width.count(), 1);
    QCOMPARE(barrels.count(), 1);
    // Two changed values give two dataChanged signals, each alongside its own property signal.
    QCOMPARE(data.count(), 2);

    data.clear();
    QVERIFY(config.setProperty("mainHeight", 400));
    // Setting the same value twice emits once.
    QVERIFY(config.setProperty("mainHeight", 400));
    QCOMPARE(data.count(), 1);
    // TALVO can be set through the property even though neither key nor file ever selects it.
    QVERIFY(config.setProperty("systemType", int(UiConfig::TALVO)));
    QCOMPARE(config.getSystemType(), int(UiConfig::TALVO));
    QCOMPARE(data.count(), 2);

    // A handler may read the configuration again while it is being told of
    // a change: the lock is not held while the signals go out.
    int reentered = 0;
    // The handler rereads and saves while the signal is being sent; reentered staying 1 shows the
    // inner reread finds no further change and emits nothing.
    connect(&config, &UiConfig::screenWidthChanged, &config, [&] {
        ++reentered;
        QVERIFY(config.readFromDb());
        QVERIFY(config.saveToDb());
    });
    setStored(QStringLiteral("screenWidth"), QStringLiteral("1024"));
    QVERIFY(config.readFromDb());
    QCOMPARE(reentered, 1);
    QCOMPARE(config.screenWidth(), 1024);
}

void TestUiConfig::saveToDbWritesOnlyItsKeys()
{
    // As start-up does on a Zemlo whose stored height is 1440: the height
    // changes for the run, the store keeps 1440.
    setStored(QStringLiteral("systemType"), QStringLiteral("zemlo"));
    setStored(QStringLiteral("screenHeight"), QStringLiteral("1440"));
    // Construction may add rows for the built-in values, so the snapshot is taken afterwards and
    // compares only what saveToDb writes.
    FreshConfig config;
    const Rows before = allRows();

    // screenHeight, serviceWidth and systemModel change in memory only; saveToDb leaves their rows
    // untouched.
    QVERIFY(config.setProperty("screenHeight", 1080));
    QVERIFY(config.setProperty("serviceWidth", 1000));
    QVERIFY(config.setProperty("systemModel", QStringLiteral("Changed")));
    config.setNumBarrels(3);
    config.setMainGradient(true);
    QVERIFY(config.saveToDb());

    // Only numBarrels and mainGradient may change, stored as the texts "3" and "true".
    Rows expected = before;
    for (auto& row : expected) {
        if (row.first == QLatin1String("numBarrels"))
            row.second = QStringLiteral("3");
        else if (row.first == QLatin1String("mainGradient"))
            row.second = QStringLiteral("true");
    }
    QCOMPARE(allRows(), expected);
    // The stored 1440 outlives the 1080 set for this run.
    QCOMPARE(stored(QStringLiteral("screenHeight")), QVariant(QStringLiteral("1440")));
}

QTEST_GUILESS_MAIN(TestUiConfig)
#include "tst_uiconfig.moc"
