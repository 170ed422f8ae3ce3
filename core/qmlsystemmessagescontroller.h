#pragma once

#include <QQuickItem>
#include <QString>
#include <QVariant>

// The item behind the System Messages page: pages of the short message log,
// filtered by type and program, sorted by a header touch, grown by 100 rows
// on request. Becoming visible resets it to the newest 100 rows.
class QMLSystemMessagesController : public QQuickItem
{
    Q_OBJECT
    // Shadows the item's own visible property: the page binds it to its own.
    Q_PROPERTY(bool visible READ visible WRITE setVisible)
    Q_PROPERTY(QVariant list READ list NOTIFY listChanged)
public:
    explicit QMLSystemMessagesController(QQuickItem* parent = nullptr);

    bool visible() const { return m_visible; }
    void setVisible(const bool& value);
    QVariant list() const { return m_list; }

signals:
    void listChanged();
    void listSort(QString headerName);

public slots:
    void refresh();
    void fetchMore();
    // Deletes every message; the list empties only when they were deleted
    // (false otherwise, and the list stays).
    bool clearHistory();
    void setMessageType(QString type);
    void setMessageSubsystem(QString subsystem);

private slots:
    void sort(QString headerName);

private:
    void query(const QString& orderBy, const QString& direction);

    QVariant m_list = QVariantList();
    bool m_visible = false;
    int m_offset = 0;
    int m_pageSize = 100;
    int m_rowLimit = 100;
    QString m_sortDirection = QStringLiteral("desc");
    QString m_typeFilter = QStringLiteral("All");
    QString m_programFilter = QStringLiteral("All");
};
