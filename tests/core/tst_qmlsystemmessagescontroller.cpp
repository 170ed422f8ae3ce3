// The System Messages page's item over the real short message table.
#include "qmlsystemmessagescontroller.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Adds `count` rows after the present ones: msg "m<n>", type "Error" for
// odd n and "Message" for even n, and dates whose text sorts in the
// opposite order from the rows.
bool addMessages(int first, int count)
{
    return DatabaseBase::genericQuery(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT %1 UNION ALL SELECT x+1 FROM c WHERE x < %2) "
                       "INSERT INTO systemMessages (name, type, date, msg) "
                       "SELECT 'Wrenchdeck', CASE WHEN x % 2 THEN 'Error' ELSE 'Message' END, "
                       "printf('%03d-01-24 00:00:00', 1000 - x), 'm' || x FROM c")
            .arg(first)
            .arg(first + count - 1));
}

QStringList texts(const QVariant& list)
{
    QStringList out;
    for (const QVariant& row : list.toList())
        out << row.toList().value(3).toString();
    return out;
}

QString m(int n)
{
    return QStringLiteral("m%1").arg(n);
}

} // namespace

class TestMessageView : public QObject
{
    Q_OBJECT

    TestRoot* m_root = nullptr;
    TableDictionary* m_dictionary = nullptr;

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableMessages::initializeTable());
    }
    void init()
    {
        TableMessages::clearSystemMessages();
        QVERIFY(addMessages(1, 250));
    }
    void cleanupTestCase()
    {
        delete m_dictionary;
        delete m_root;
    }

    // Showing gives the newest 100; each fetchMore adds 100; hiding asks
    // nothing and showing again goes back to 100.
    void paging()
    {
        QMLSystemMessagesController view;
        QSignalSpy changed(&view, &QMLSystemMessagesController::listChanged);
        QCOMPARE(view.list().toList().size(), 0);
        view.setVisible(true);
        QCOMPARE(changed.size(), 1);
        QStringList shown = texts(view.list());
        QCOMPARE(shown.size(), 100);
        QCOMPARE(shown.first(), m(250));
        QCOMPARE(shown.last(), m(151));
        QCOMPARE(view.list().toList().first().toList(),
                 (QVariantList{"Message", "Wrenchdeck", "750-01-24 00:00:00", "m250"}));

        view.fetchMore();
        QCOMPARE(texts(view.list()).size(), 200);
        view.fetchMore();
        QCOMPARE(texts(view.list()).size(), 250);
        QCOMPARE(texts(view.list()).last(), m(1));

        view.setVisible(false);
        QCOMPARE(changed.size(), 3);
        view.setVisible(true);
        QCOMPARE(texts(view.list()).size(), 100);
        QVERIFY(view.property("visible").toBool());
    }

    // Each sort flips the direction, whatever column it names; refresh goes
    // back to newest first; an unknown header sorts by id.
    void sorting()
    {
        QMLSystemMessagesController view;
        view.setVisible(true);
        emit view.listSort("Date"); // ascending date text: newest row first
        QCOMPARE(texts(view.list()).first(), m(250));
        emit view.listSort("Date"); // descending date text: oldest first
        QCOMPARE(texts(view.list()).first(), m(1));
        view.refresh();
        QCOMPARE(texts(view.list()).first(), m(250));

        emit view.listSort("Nonsense; DROP TABLE systemMessages"); // asc by id
        QCOMPARE(texts(view.list()).first(), m(1));
        emit view.listSort("Message"); // desc by text
        QCOMPARE(texts(view.list()).first(), m(99));
        emit view.listSort("Type"); // asc by type: "Error" rows first
        QCOMPARE(view.list().toList().first().toList().first().toString(), QString("Error"));
        QCOMPARE(TableMessages::getNumberOfEntries(), 250);
    }

    // Only the listed columns and directions reach the SQL text; anything
    // else sorts newest first.
    void orderWhitelist_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("first");
        QTest::newRow("listed") << "msg" << "asc" << m(1);
        QTest::newRow("listed, upper case") << "id" << "ASC" << m(1);
        QTest::newRow("injected column") << "id; DELETE FROM systemMessages" << "asc" << m(250);
        QTest::newRow("expression") << "(SELECT 1)" << "asc" << m(250);
        QTest::newRow("other table column") << "value" << "asc" << m(250);
        QTest::newRow("injected direction") << "id" << "asc, (SELECT 1)" << m(250);
    }
    void orderWhitelist()
    {
        QFETCH(QString, orderBy);
        QFETCH(QString, direction);
        QFETCH(QString, first);
        const QStringList rows = texts(TableMessages::getSystemMessages(5, 0, "All", "All", orderBy, direction));
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first(), first);
        QCOMPARE(TableMessages::getNumberOfEntries(), 250);
    }

    void filters()
    {
        QMLSystemMessagesController view;
        view.setVisible(true);
        view.setMessageType("Error");
        QCOMPARE(texts(view.list()).size(), 100);
        QCOMPARE(texts(view.list()).first(), m(249));
        for (const QVariant& row : view.list().toList())
            QCOMPARE(row.toList().first().toString(), QString("Error"));
        view.setMessageSubsystem("Pourdeck");
        QCOMPARE(texts(view.list()).size(), 0);
        view.setMessageType("All");
        QCOMPARE(texts(view.list()).size(), 0);
        view.setMessageSubsystem("Wrenchdeck");
        QCOMPARE(texts(view.list()).size(), 100);
    }

    // Clearing empties the table and the list and keeps the row limit.
    void clearKeepsLimit()
    {
        QMLSystemMessagesController view;
        view.setVisible(true);
        view.fetchMore();
        view.fetchMore(); // limit 300
        view.clearHistory();
        QCOMPARE(view.list().toList().size(), 0);
        QCOMPARE(TableMessages::getNumberOfEntries(), 0);
        QVERIFY(addMessages(1, 450));
        view.fetchMore(); // limit 400
        QCOMPARE(texts(view.list()).size(), 400);
    }
};

QTEST_MAIN(TestMessageView)
#include "tst_qmlsystemmessagescontroller.moc"
