// The engineering password with its prefix read from the private install
// tree's secrets file, and the locale helpers of the pages.
#include "engineeringpassword.h"
#include "settings.h"
#include "tabledictionary.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QtTest>

// Each test runs against a private install tree from TestRoot, where the dictionary table and the
// secrets file live, so these tests never touch the installed program's data.
class TestPasswordHelpers : public QObject
{
    Q_OBJECT

    TestRoot* m_root = nullptr;
    TableDictionary* m_dictionary = nullptr;

    // Overwrites the secrets file in the test root. A failing QVERIFY here returns only from this
    // helper, not from the test that called it.
    void writeSecrets(const QByteArray& text)
    {
        QFile f(m_root->file("/opt/Tidewell/Database/secrets.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    // The SQLCipher driver is registered and the dictionary table created once, before any test
    // stores or reads an override.
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableDictionary::initializeTable());
    }
    void cleanupTestCase()
    {
        delete m_dictionary;
        delete m_root;
    }

    // Each fixed challenge maps to one password. These values hold for the prefix in the test
    // root's secrets file, which missingPrefix writes back when it finishes.
    void challengeGivesPassword_data()
    {
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("password");
        QTest::newRow("0") << "0" << "89d9";
        QTest::newRow("7") << "7" << "feb9";
        QTest::newRow("42") << "42" << "444c";
        QTest::newRow("123") << "123" << "4dfd";
        QTest::newRow("999") << "999" << "2df1";
    }
    void challengeGivesPassword()
    {
        QFETCH(QString, challenge);
        QFETCH(QString, password);
        QCOMPARE(EngineeringPassword::passwordForChallenge(challenge), password);
    }

    // Without an override: a challenge from 0 to 999 that stays put, and its
    // password in lower case only.
    void challengeScheme()
    {
        // Clearing the override makes the object fall back to the challenge scheme.
        QVERIFY(TableDictionary::setDictionaryValue("ep", ""));
        EngineeringPassword ep;
        const QString challenge = ep.getPublicKey();
        bool ok = false;
        const int n = challenge.toInt(&ok);
        QVERIFY(ok && n >= 0 && n <= 999);
        // Converting the number back must give the same text, so the challenge has no sign,
        // padding or leading zeros.
        QCOMPARE(QString::number(n), challenge);
        QCOMPARE(ep.getPublicKey(), challenge);

        const QString password = EngineeringPassword::passwordForChallenge(challenge);
        QVERIFY(QRegularExpression("^[0-9a-f]{4}$").match(password).hasMatch());
        QVERIFY(ep.checkPassword(password));
        // The upper-case check runs only when the password has letters. An all-digit password has
        // no different upper form to reject.
        if (password.toUpper() != password)
            QVERIFY(!ep.checkPassword(password.toUpper()));
        // Checks are exact: no trimming of added whitespace, and the empty attempt never matches.
        QVERIFY(!ep.checkPassword(password + " "));
        QVERIFY(!ep.checkPassword(""));
    }

    // An override keeps only characters from an allowed set. With "ab\tc'd\"é€1" the tab, both
    // quotes, é and € are dropped, leaving "abcd1".
    void overrideFiltered_data()
    {
        QTest::addColumn<QString>("ep");
        QTest::addColumn<QString>("password"); // empty: the challenge scheme applies
        QTest::newRow("plain") << "Secret 12!" << "Secret 12!";
        QTest::newRow("tab, quotes, accents") << "ab\tc'd\"é€1" << "abcd1";
        QTest::newRow("only outside the set") << "\t'\"éü" << "";
    }
    void overrideFiltered()
    {
        QFETCH(QString, ep);
        QFETCH(QString, password);
        QVERIFY(TableDictionary::setDictionaryValue("ep", ep));
        EngineeringPassword engineering;
        if (password.isEmpty()) {
            QVERIFY(engineering.getPublicKey() != "Override");
            QVERIFY(!engineering.checkPassword(ep));
        } else {
            QCOMPARE(engineering.getPublicKey(), QString("Override"));
            QVERIFY(engineering.checkPassword(password));
            // The stored raw value is accepted only when filtering left it unchanged, as in the
            // plain row.
            QCOMPARE(engineering.checkPassword(ep), ep == password);
        }
        QVERIFY(!engineering.checkPassword(""));
        // The override is cleared so later tests see the challenge scheme again.
        QVERIFY(TableDictionary::setDictionaryValue("ep", ""));
    }

    // A secrets file without the prefix leaves no password that any
    // attempt, the empty one included, could match.
    void missingPrefix()
    {
        writeSecrets("database_passphrase=t1dew3ll%\n");
        QCOMPARE(EngineeringPassword::passwordForChallenge("0"), QString());
        EngineeringPassword ep;
        QVERIFY(!ep.checkPassword(""));
        // The first four hex digits of the challenge's own MD5 are refused too.
        QVERIFY(!ep.checkPassword(QCryptographicHash::hash(ep.getPublicKey().toUtf8(), QCryptographicHash::Md5)
                                      .toHex()
                                      .left(4)));
        // The secrets file gets its prefix back, so the fixed rows of challengeGivesPassword still
        // hold for later runs.
        writeSecrets("database_passphrase=t1dew3ll%\nengineering_prefix=816\n");
    }

    void languages_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("locale");
        QTest::newRow("english") << "english" << "en_US";
        QTest::newRow("spanish") << "spanish" << "es_ES";
        QTest::newRow("french") << "french" << "fr_FR";
        QTest::newRow("german") << "german" << "de_DE";
        QTest::newRow("capital E") << "English" << "en_US";
        QTest::newRow("empty") << "" << "en_US";
    }
    void languages()
    {
        QFETCH(QString, lang);
        QFETCH(QString, locale);
        Settings settings;
        // German is set first, so the empty and capitalised rows show that the locale is replaced
        // rather than kept from before.
        settings.setLanguage("german");
        settings.setLanguage(lang);
        QCOMPARE(settings.locale().name(), locale);
        // Monday first in every language.
        const QVariantList days = settings.getDayNames();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first().toString(), settings.locale().dayName(Qt::Monday, QLocale::ShortFormat));
        QCOMPARE(days.last().toString(), settings.locale().dayName(Qt::Sunday, QLocale::ShortFormat));
        QCOMPARE(settings.getMonthNames().size(), 12);
    }

    void calendar()
    {
        Settings settings;
        settings.setLanguage("english");
        // The arguments are month, day and year. February 2024 has 29 days and February 2023 has
        // 28. A date that does not exist, such as day 31 or day 0, gives 0.
        QCOMPARE(settings.getDaysInMonth(2, 1, 2024), 29);
        QCOMPARE(settings.getDaysInMonth(2, 1, 2023), 28);
        QCOMPARE(settings.getDaysInMonth(2, 31, 2023), 0);
        QCOMPARE(settings.getDaysInMonth(4, 0, 2023), 0);
        QCOMPARE(settings.getDayNames().first().toString(), QString("Mon"));
        QCOMPARE(settings.getMonthNames().first().toString(), QString("Jan"));
        QCOMPARE(settings.getDate(2, 29, 2024).toString(), QString("Thursday, February 29, 2024"));
        settings.setLanguage("german");
        QCOMPARE(settings.getDayNames().first().toString(), QString("Mo."));
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestPasswordHelpers)
#include "tst_engineeringpassword.moc"
