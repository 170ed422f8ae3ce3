// The translations table in a private encrypted database, restored from
// the defaults database of the build.
#include "systemmessage.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "tabletranslations.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtTest>

namespace {

int rowsFor(const QString& key)
{
    // The key is bound as a parameter, so keys holding quotes or statement text are counted
    // exactly as given.
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM translations WHERE key=?"),
                                          QVariantList{key})
        .toInt();
}

QVariantList rowOf(const QString& key)
{
    // The first matching row as six values, or an empty list when the key is absent, since
    // value(0) on an empty list gives an invalid QVariant.
    return DatabaseBase::genericGetMapList(
               QStringLiteral("SELECT key, english, french, german, spanish, used FROM translations WHERE key=?"),
               QVariantList{key})
        .toList()
        .value(0)
        .toList();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

    TestRoot* m_root = nullptr;
    // Raw pointers made in initTestCase and deleted in cleanupTestCase; the dictionary object
    // exists before any table is initialized.
    TableDictionary* m_dictionary = nullptr;

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        // Set before TestRoot is built; versionCheck expects the same name in the name column of
        // the system message.
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableDictionary::initializeTable());
        QVERIFY(TableMessages::initializeTable());
    }
    void init()
    {
        // Each case starts from the default translations in English, so keys added by earlier
        // cases are gone.
        QVERIFY(TableTranslations::restoreTableDefaults());
        QVERIFY(TableDictionary::setDictionaryValue("language", "english"));
    }
    void cleanupTestCase()
    {
        delete m_dictionary;
        delete m_root;
    }

    // A key not in the table gets one row with marked placeholders, once.
    void newKeyAddedOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "Brand Lights On";
        QTest::newRow("apostrophe") << "Don't stop";
        QTest::newRow("sql") << "x'); DELETE FROM translations; --";
    }
    void newKeyAddedOnce()
    {
        QFETCH(QString, key);
        TableTranslations translations;
        // The second look-up must find the row the first one added: one row whose French, German
        // and Spanish columns carry the (F), (G) and (S) prefixes, with used set to 1.
        QCOMPARE(translations.lookUp(key), key);
        QCOMPARE(translations.lookUp(key), key);
        QCOMPARE(rowsFor(key), 1);
        QCOMPARE(rowOf(key), (QVariantList{key, key, "(F)" + key, "(G)" + key, "(S)" + key, 1}));
        // The version row still counting 1 shows the key made of statement text removed nothing.
        QCOMPARE(rowsFor("_tableVersion"), 1);
    }

    // The language column follows the settings; a value that names no
    // column reads English and adds nothing.
    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("german") << "german" << "Abbrechen";
        QTest::newRow("spanish") << "spanish" << "Cancelar";
        QTest::newRow("french") << "french" << "Annuler";
        QTest::newRow("english") << "english" << "Cancel";
        QTest::newRow("empty") << "" << "Cancel";
        QTest::newRow("unknown") << "klingon" << "Cancel";
        QTest::newRow("not a column") << "used" << "Cancel";
    }
    void languages()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        TableTranslations translations;
        QSignalSpy changed(&translations, &TableTranslations::languageChanged);
        QVERIFY(TableDictionary::setDictionaryValue("language", language));
        // languageUpdate rereads the setting and emits languageChanged once, even when the value
        // names no column; languageBinder reads as an empty string.
        translations.languageUpdate();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(translations.property("languageBinder").toString(), QString());
        // Cancel starts with used 0 in the defaults and turns 1 once it is looked up, whatever the
        // language.
        QCOMPARE(rowOf("Cancel").value(5).toInt(), 0);
        QCOMPARE(translations.lookUp("Cancel"), text);
        QCOMPARE(translations.lookUp("Cancel"), text);
        // No second Cancel row is added, even under an unknown language.
        QCOMPARE(rowsFor("Cancel"), 1);
        QCOMPARE(rowOf("Cancel").value(5).toInt(), 1);
    }

    // The status pages show a switch's state (On, Off) beside a yes-or-no
    // answer (Yes, No): each language keeps them apart.
    void statesApartFromAnswers_data()
    {
        QTest::addColumn<QString>("language");
        // Data rows are named after the languages, one for each language column.
        for (const char* language : {"english", "german", "spanish", "french"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void statesApartFromAnswers()
    {
        QFETCH(QString, language);
        QVERIFY(TableDictionary::setDictionaryValue("language", language));
        TableTranslations translations;
        QVERIFY(translations.lookUp("On") != translations.lookUp("Yes"));
        QVERIFY(translations.lookUp("Off") != translations.lookUp("No"));
    }

    // Equal versions keep the live table with its added keys; a differing
    // version restores the defaults and tells the technician.
    void versionCheck()
    {
        {
            // The inner scope destroys this object before initializeTable runs.
            TableTranslations translations;
            translations.lookUp("Added Locally");
        }
        QVERIFY(TableTranslations::initializeTable());
        QCOMPARE(rowsFor("Added Locally"), 1);

        // Cleared first so the single warning below is the only system message left.
        TableMessages::clearSystemMessages();
        // Alters the version text kept in the english column of the _tableVersion row; the restore
        // puts back 1.2 and drops the locally added key.
        QVERIFY(DatabaseBase::genericQuery("UPDATE translations SET english='0.9' WHERE key='_tableVersion'"));
        QVERIFY(TableTranslations::initializeTable());
        QCOMPARE(rowsFor("Added Locally"), 0);
        QCOMPARE(rowOf("_tableVersion").value(1).toString(), QString("1.2"));
        QCOMPARE(DatabaseBase::genericGetMapList("SELECT name, type, msg FROM systemMessages").toList(),
                 (QVariantList{QVariant(QVariantList{"Wrenchdeck", "Warning", "Database translation version mismatch"})}));
    }

    void missingTableRestored()
    {
        // With the table gone, initializeTable restores it from the defaults, version row and
        // stock keys such as Cancel included.
        QVERIFY(DatabaseBase::genericQuery("DROP TABLE translations"));
        QVERIFY(TableTranslations::initializeTable());
        QCOMPARE(rowsFor("_tableVersion"), 1);
        QCOMPARE(rowsFor("Cancel"), 1);
    }

    void closeDatabaseKey()
    {
        TableTranslations translations;
        // KeyCloseDatabase is returned as given but never stored as a translation.
        QCOMPARE(translations.lookUp("KeyCloseDatabase"), QString("KeyCloseDatabase"));
        QCOMPARE(rowsFor("KeyCloseDatabase"), 0);
        QCOMPARE(translations.lookUp("Cancel"), QString("Cancel"));
        // The connection really closes while this thread's table objects
        // hold it (the restore may replace the file); the next query opens it.
        QVERIFY(QSqlDatabase::database(DatabaseBase::connectionName(), false).isOpen());
        // This look-up closes the connection; the next query, inside rowsFor, opens it again.
        translations.lookUp("KeyCloseDatabase");
        QVERIFY(!QSqlDatabase::database(DatabaseBase::connectionName(), false).isOpen());
        QCOMPARE(rowsFor("Cancel"), 1);
        QVERIFY(QSqlDatabase::database(DatabaseBase::connectionName(), false).isOpen());
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_tabletranslations.moc"
