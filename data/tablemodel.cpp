/*
 * Holds rows from QML in a standard item model, sorts them through an inner proxy, and publishes
 * the sorted rows as texts. setData rebuilds the items and the published list. sortData sorts the
 * proxy, whose layoutChanged signal rebuilds the list again, so `data` follows the proxy's order
 * after either call.
 */
#include "tablemodel.h"

#include <QList>
#include <QStandardItem>

namespace {
// True when the text is a plain decimal number (as the two-decimal cells are).
bool readNumber(const QVariant& value, double* number)
{
    // Surrounding spaces are ignored, and on failure *number is left untouched.
    bool ok = false;
    const double n = value.toString().trimmed().toDouble(&ok);
    if (ok)
        *number = n;
    return ok;
}
} // namespace

TableProxyModel::TableProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool TableProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    // The left cell's type picks the comparison, and QVariant converts the right cell to that same
    // type.
    switch (int(l.type())) {
    case QMetaType::Int:
        return l.toInt() < r.toInt();
    case QMetaType::Double:
        return l.toDouble() < r.toDouble();
    default:
        break;
    }
    // A text beside a number ("—" for no pours) counts as 0 from either
    // side, so the order does not depend on which cell is asked first.
    const int rightType = int(r.type());
    // Example: a left "—" and a right 3 compare as 0 < 3.
    if (rightType == QMetaType::Int || rightType == QMetaType::Double)
        return l.toDouble() < r.toDouble();
    // Decimal cells are stored as text ("10.50"); keep the text but order
    // them by value.
    double ln = 0.0;
    double rn = 0.0;
    if (readNumber(l, &ln) && readNumber(r, &rn))
        return ln < rn;
    // When neither side reads as a number, or only one does, the locale's text order decides.
    return l.toString().localeAwareCompare(r.toString()) < 0;
}

TableModel::TableModel(QObject* parent) : QStandardItemModel(parent), m_proxy(new TableProxyModel(this))
{
    m_proxy->setSourceModel(this);
    // Sorting the proxy emits layoutChanged, which refreshes the published rows.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &TableModel::updateData);
}

void TableModel::setData(const QVariant& data)
{
    clearData();
    const QVariantList rows = data.toList();
    if (rows.isEmpty()) {
        emit dataChanged();
        return;
    }
    for (const QVariant& rowValue : rows) {
        const QVariantList cells = rowValue.toList();
        QList<QStandardItem*> items;
        items.reserve(cells.size());
        for (const QVariant& cell : cells) {
            auto* item = new QStandardItem;
            // Doubles are stored as two-decimal text, e.g. 10.5 becomes "10.50", so they sort
            // through the text-number branch of lessThan.
            if (QString::fromLatin1(cell.typeName()).compare(QLatin1String("double"), Qt::CaseInsensitive) == 0)
                item->setData(QString::number(cell.toDouble(), 'f', 2), Qt::DisplayRole);
            else
                item->setData(cell, Qt::DisplayRole);
            items.append(item);
        }
        appendRow(items);
    }
    // Rebuilds the published rows and emits dataChanged. An empty input emits without a rebuild,
    // because clearData has already emptied m_data.
    updateData();
}

void TableModel::clearData()
{
    m_data = QVariantList();
    clear();
}

void TableModel::sortData(int column, const QString& order)
{
    // Any order other than "asc", including "ASC", sorts descending.
    m_proxy->sort(column, order == QLatin1String("asc") ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TableModel::updateData()
{
    QVariantList rows;
    const int rowCount = m_proxy->rowCount();
    const int columnCount = m_proxy->columnCount();
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        QVariantList cells;
        for (int c = 0; c < columnCount; ++c) {
            const QVariant v = m_proxy->data(m_proxy->index(r, c), Qt::DisplayRole);
            // An invalid cell becomes an empty text.
            cells.append(v.isValid() ? v.toString() : QString());
        }
        rows.append(QVariant(cells));
    }
    m_data = rows;
    emit dataChanged();
}
