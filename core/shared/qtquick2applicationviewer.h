#pragma once

#include <QQuickView>
#include <QScopedPointer>

class QtQuick2ApplicationViewerPrivate;

// The window that shows a program's root page.
class QtQuick2ApplicationViewer : public QQuickView
{
    Q_OBJECT
public:
    explicit QtQuick2ApplicationViewer(QWindow* parent = nullptr);
    ~QtQuick2ApplicationViewer() override;

    void setMainQmlFile(const QString& file);
    void addImportPath(const QString& path);
    void showExpanded();

private:
    QScopedPointer<QtQuick2ApplicationViewerPrivate> d;
};

class QtQuick2ApplicationViewerPrivate
{
public:
    QString mainQmlFile;
    // path beside the program's folder's parent, then in it, else unchanged.
    static QString adjustPath(const QString& path);
};
