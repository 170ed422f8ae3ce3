/*
 * A QQuickView that looks up its main QML file and import paths relative to the executable's
 * folder. The window closes when QML calls Qt.quit(), and the root item is resized to follow the
 * window.
 */
#include "qtquick2applicationviewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlEngine>

QString QtQuick2ApplicationViewerPrivate::adjustPath(const QString& path)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The parent folder is tried first. If a file exists both in the executable's parent folder
    // and beside the executable, the parent's copy is used; a path found in neither is returned
    // unchanged.
    const QString up = QStringLiteral("%1/../%2").arg(appDir, path);
    if (QFileInfo::exists(up))
        return up;
    const QString here = QStringLiteral("%1/%2").arg(appDir, path);
    if (QFileInfo::exists(here))
        return here;
    return path;
}

QtQuick2ApplicationViewer::QtQuick2ApplicationViewer(QWindow* parent)
    : QQuickView(parent), d(new QtQuick2ApplicationViewerPrivate)
{
    // Qt.quit() from QML closes this window; it does not end the application directly.
    connect(engine(), &QQmlEngine::quit, this, &QWindow::close);
    setResizeMode(QQuickView::SizeRootObjectToView);
}

QtQuick2ApplicationViewer::~QtQuick2ApplicationViewer() = default;

void QtQuick2ApplicationViewer::setMainQmlFile(const QString& file)
{
    d->mainQmlFile = QtQuick2ApplicationViewerPrivate::adjustPath(file);
    setSource(QUrl::fromLocalFile(d->mainQmlFile));
}

void QtQuick2ApplicationViewer::addImportPath(const QString& path)
{
    engine()->addImportPath(QtQuick2ApplicationViewerPrivate::adjustPath(path));
}

void QtQuick2ApplicationViewer::showExpanded()
{
    show();
}
