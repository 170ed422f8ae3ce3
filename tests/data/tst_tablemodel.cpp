/*
 * Exercises TableModel through its C++ calls and from QML: each test builds its own model, fills
 * it with setData and reads the formatted rows back through rows() or the column helper. The model
 * owns a TableProxyModel child, found with findChild, and both run under QAbstractItemModelTester
 * while data is set, sorted and cleared. The sorting cases are data-driven: sorting_data supplies
 * a column, an order text and the expected first-column names, and sorting applies each set to the
 * same four drinks. A sort order chosen before any data is expected to apply to content set later.
 */
#include "tablemodel.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

class TestTableModel : public QObject
{
    Q_OBJECT

private:
    // Four rows whose names, ounces and counts each sort into a different order; Lime has the
    // largest ounces but the placeholder count, which is what separates the ounces orders from the
    // count orders.
    static QVariantList drinks()
    {
        // As getStatsByDrinks gives them: name, ounces (double), count (int or "—").
        return {QVariantList{QStringLiteral("Cola"), 9.25, 7}, QVariantList{QStringLiteral("Orange"), 10.5, 12},
                QVariantList{QStringLiteral("Lime"), 123.456, QStringLiteral("\u2014")},
                QVariantList{QStringLiteral("Apple"), 3.0, 2}};
    }

    // Reads column c of each row as text; value(c) yields an invalid QVariant for a short row, so
    // a missing cell becomes an empty string rather than an out-of-range access.
    static QStringList column(const TableModel& m, int c)
    {
        QStringList out;
        for (const QVariant& row : m.rows().toList())
            out << row.toList().value(c).toString();
        return out;
    }

private slots:
    // No checks of its own: both testers report any breach of the model contract as a QtTest
    // failure during the calls below, which include rows of unequal length, a sort on column 2
    // that no row of that data has, a clear and an empty set.
    void passesModelTester()
    {
        TableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The proxy is looked up as a child object, so the model must already hold it right after
        // construction.
        auto* proxy = model.findChild<TableProxyModel*>();
        QVERIFY(proxy);
        QAbstractItemModelTester proxyTester(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model.setData(drinks());
        model.sortData(1);
        model.sortData(0, QStringLiteral("desc"));
        model.setData(QVariantList{QVariantList{1, 2}, QVariantList{QStringLiteral("a")}});
        model.sortData(2);
        model.clearData();
        model.setData(QVariantList());
        model.setData(drinks());
    }

    // The spy is attached after construction, so only the setData calls count: an empty list still
    // emits dataChanged exactly once, and rows() turns from invalid to an empty list.
    void emptyDataEmitsOnce()
    {
        TableModel model;
        QVERIFY(!model.rows().isValid());
        QSignalSpy spy(&model, SIGNAL(dataChanged()));
        model.setData(QVariantList());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.rows().toList().isEmpty());

        model.setData(drinks());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(model.rowCount(), 4);
    }

    void cellsAsShown()
    {
        TableModel model;
        // Worked example: 12.345 becomes "12.35" and 3.0 becomes "3.00", doubles shown with two
        // decimals; the int 7 keeps its plain text; the one-cell row {5.5} is padded to the widest
        // row's four cells.
        model.setData(QVariantList{QVariantList{12.345, 3.0, 7, QStringLiteral("x")}, QVariantList{5.5}});
        const QVariantList rows = model.rows().toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toList(), (QVariantList{QStringLiteral("12.35"), QStringLiteral("3.00"),
                                                     QStringLiteral("7"), QStringLiteral("x")}));
        // A short row is padded with empty cells.
        QCOMPARE(rows.at(1).toList(),
                 (QVariantList{QStringLiteral("5.50"), QString(), QString(), QString()}));
        // An int stays an int in the model.
        QCOMPARE(int(model.item(0, 2)->data(Qt::DisplayRole).type()), int(QMetaType::Int));
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("names");

        // Each row lists the whole first column after sorting, so one comparison checks the full
        // permutation, not just the first name.
        QTest::newRow("name asc") << 0 << "asc" << QStringList{"Apple", "Cola", "Lime", "Orange"};
        QTest::newRow("name desc") << 0 << "desc" << QStringList{"Orange", "Lime", "Cola", "Apple"};
        // Ounces are two-decimal texts; they order by value, not as text.
        QTest::newRow("ounces asc") << 1 << "asc" << QStringList{"Apple", "Cola", "Orange", "Lime"};
        QTest::newRow("ounces desc") << 1 << "desc" << QStringList{"Lime", "Orange", "Cola", "Apple"};
        // Only the exact "asc" sorts ascending.
        QTest::newRow("ounces ASC") << 1 << "ASC" << QStringList{"Lime", "Orange", "Cola", "Apple"};
        // Counts are ints; "—" (no pours) counts as 0 from either side.
        QTest::newRow("count desc") << 2 << "desc" << QStringList{"Orange", "Cola", "Apple", "Lime"};
        QTest::newRow("count asc") << 2 << "asc" << QStringList{"Lime", "Apple", "Cola", "Orange"};
    }

    void sorting()
    {
        QFETCH(int, column);
        QFETCH(QString, order);
        QFETCH(QStringList, names);
        TableModel model;
        model.setData(drinks());
        QSignalSpy spy(&model, SIGNAL(dataChanged()));
        model.sortData(column, order);
        // At least one emission is required, not exactly one, so the model may emit more than once
        // per sort.
        QVERIFY(spy.count() >= 1);
        QCOMPARE(TestTableModel::column(model, 0), names);
    }

    void defaultOrderIsAscending()
    {
        TableModel model;
        model.setData(drinks());
        model.sortData(1);
        // With no order argument the sort is ascending; the ounces read back as two-decimal texts,
        // 123.456 showing as "123.46".
        QCOMPARE(column(model, 1), (QStringList{"3.00", "9.25", "10.50", "123.46"}));
    }

    // As the pages use it: the property `data`, its change signal, the slots.
    void fromQml()
    {
        // Registered under the module name the inline QML imports; the component text is loaded
        // from memory with an empty URL.
        qmlRegisterType<TableModel>("MyLibrary", 2, 0, "TableModel");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nimport MyLibrary 2.0\n"
                          "TableModel {\n"
                          "  property int changes: 0\n"
                          "  property var shown: data\n"
                          "  onDataChanged: changes++\n"
                          "  function run() {\n"
                          "    setData([[\"Cola\", 9.25, 7], [\"Orange\", 10.5, 12]]);\n"
                          "    sortData(1, \"desc\");\n"
                          "    return data[0][0] + \"/\" + data[0][1] + \"/\" + data.length;\n"
                          "  }\n"
                          "}\n",
                          QUrl());
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(object.data(), "run", Q_RETURN_ARG(QVariant, result)));
        // Trace: sorting ounces descending puts Orange (10.5) before Cola (9.25), its ounces read
        // "10.50" as text, and two rows remain, giving "Orange/10.50/2".
        QCOMPARE(result.toString(), QStringLiteral("Orange/10.50/2"));
        // setData and sortData each reach the onDataChanged handler, hence at least two changes;
        // the bound property shown follows data.
        QVERIFY(object->property("changes").toInt() >= 2);
        QCOMPARE(object->property("shown").toList().size(), 2);
    }

    void sortStaysForNewContent()
    {
        TableModel model;
        // Sorting an empty model keeps the column and order; setData then applies them to the
        // drinks.
        model.sortData(0, QStringLiteral("desc"));
        model.setData(drinks());
        QCOMPARE(column(model, 0), (QStringList{"Orange", "Lime", "Cola", "Apple"}));
    }
};

QTEST_MAIN(TestTableModel)
#include "tst_tablemodel.moc"
