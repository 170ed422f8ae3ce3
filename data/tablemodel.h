#pragma once

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVariant>

// The sorted view inside TableModel. Cells compare by the type of the left
// value: ints as ints, doubles as doubles; a text beside a number counts as
// that text's value (0 for "—"); texts that both read as numbers ("10.50",
// "9.25") compare as numbers, other texts in the locale's order.
class TableProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TableProxyModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// A table of rows for a QML page (QML type `TableModel`): setData with a list
// of rows (each a list of cells), sortData on a header click, and the rows in
// display order, each cell as text, in the property `data`. Doubles are shown
// with two decimals.
class TableModel : public QStandardItemModel
{
    Q_OBJECT
    Q_PROPERTY(QVariant data READ rows NOTIFY dataChanged)
public:
    explicit TableModel(QObject* parent = nullptr);

    using QStandardItemModel::setData;

    QVariant rows() const { return m_data; }

signals:
    void dataChanged();

public slots:
    void sortData(int column, const QString& order = QStringLiteral("asc"));
    void setData(const QVariant& data);
    void clearData();

private slots:
    void updateData();

private:
    TableProxyModel* m_proxy;
    QVariant m_data;
};
