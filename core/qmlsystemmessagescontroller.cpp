/*
 * Keeps the page's rows in m_list, refilled by query() from TableMessages with the current row
 * limit, offset and both filters. The refresh, fetchMore and filter setters sort by id, newest
 * first. A header touch goes through listSort to sort(), which picks a column and flips the
 * direction. Each query replaces the whole list and emits listChanged.
 */
#include "qmlsystemmessagescontroller.h"

#include "tablemessages.h"

#include <QDebug>

QMLSystemMessagesController::QMLSystemMessagesController(QQuickItem* parent)
    : QQuickItem(parent)
{
    // The page emits listSort; sort stays private and runs only through this connection.
    connect(this, &QMLSystemMessagesController::listSort, this, &QMLSystemMessagesController::sort);
}

void QMLSystemMessagesController::query(const QString& orderBy, const QString& direction)
{
    TableMessages table;
    m_list = table.getSystemMessages(m_rowLimit, m_offset, m_typeFilter, m_programFilter, orderBy, direction);
    emit listChanged();
}

void QMLSystemMessagesController::setVisible(const bool& value)
{
    m_visible = value;
    if (value) {
        // Showing the page again drops any rows fetchMore added, back to one page.
        m_rowLimit = m_pageSize;
        refresh();
    }
}

void QMLSystemMessagesController::refresh()
{
    query(QStringLiteral("id"), QStringLiteral("desc"));
}

void QMLSystemMessagesController::fetchMore()
{
    // Growing reloads every row with a larger limit (100, then 200) rather than appending.
    m_rowLimit += m_pageSize;
    refresh();
}

bool QMLSystemMessagesController::clearHistory()
{
    TableMessages table;
    if (!table.clearSystemMessages())
        return false;
    m_list = QVariantList();
    emit listChanged();
    return true;
}

void QMLSystemMessagesController::setMessageType(QString type)
{
    m_typeFilter = type;
    refresh();
}

void QMLSystemMessagesController::setMessageSubsystem(QString subsystem)
{
    m_programFilter = subsystem;
    refresh();
}

void QMLSystemMessagesController::sort(QString headerName)
{
    qDebug().noquote() << headerName;
    QString column = QStringLiteral("id");
    if (headerName == QLatin1String("Name"))
        column = QStringLiteral("name");
    else if (headerName == QLatin1String("Type"))
        column = QStringLiteral("type");
    else if (headerName == QLatin1String("Date"))
        column = QStringLiteral("date");
    else if (headerName == QLatin1String("Message"))
        column = QStringLiteral("msg");
    // The direction flips on each touch, and the first touch gives asc because the field starts as
    // desc; an unknown header sorts by id.
    m_sortDirection = m_sortDirection == QLatin1String("asc") ? QStringLiteral("desc") : QStringLiteral("asc");
    query(column, m_sortDirection);
}
