#pragma once

// The pour page as the pour program shows it, in the calling process: the
// window, the QML types and the context properties of the program's start-up,
// on a system configuration read afresh from the database (so each test case
// can choose its system type). Needs the pour program's Event and
// EventSignaler to exist.
#include "databasebase.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "qtquick2applicationviewer.h"
#include "scriptlauncher.h"
#include "pourqml.h"
#include "tabledictionary.h"
#include "tablewatermapping.h"
#include "tidewellpaths.h"
#include "uiconfig.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <memory>

namespace PourTest {

// The configuration of one test case, read from the database when built.
class FreshConfig : public UiConfig
{
public:
    FreshConfig() = default;
};

// The program's own registration. Call Q_INIT_RESOURCE(pourdeck) from main
// too (it cannot be used in a namespace).
inline void registerPourTypes()
{
    registerPourdeckTypes();
}

class PourPage
{
public:
    PourPage()
        : config(new FreshConfig), viewer(new QtQuick2ApplicationViewer)
    {
        Event* event = Event::instance();
        event->setViewer(viewer.get());
        // The program's own publication, with the objects of the pour page.
        PourdeckContext objects;
        objects.systemConfig = config.get();
        objects.event = event;
        objects.viewer = viewer.get();
        objects.eventSignaler = EventSignaler::createInstance();
        objects.databaseBase = &databaseBase;
        objects.dictionary = &tableDictionary;
        objects.waterMapping = &tableWaterMapping;
        objects.scriptLauncher = &scriptLauncher;
        publishPourdeckContext(viewer->rootContext(), objects);
        viewer->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        viewer->setSource(QUrl(QStringLiteral("qrc:/Pourdeck/qml/main.qml")));
        viewer->setPosition(0, 0);
        viewer->show();
    }

    ~PourPage()
    {
        // The window first: its bindings still read the objects below.
        viewer.reset();
    }

    bool loaded() const { return viewer->status() == QQuickView::Ready && viewer->rootObject(); }
    QQuickItem* root() const { return viewer->rootObject(); }
    // Searched through the visual tree: items made by a Repeater are not
    // the QObject children of the page.
    QQuickItem* item(const char* name) const { return findItem(root(), QLatin1String(name)); }
    QObject* object(const char* name) const { return root()->findChild<QObject*>(QLatin1String(name)); }
    QQuickItem* card(int barrel) const { return item(QByteArray("card" + QByteArray::number(barrel)).constData()); }

    // The page's centre in window coordinates.
    QPoint centre() const { return QPoint(viewer->width() / 2, viewer->height() / 2); }

    static QQuickItem* findItem(QQuickItem* from, const QString& name)
    {
        if (!from)
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }

    std::unique_ptr<FreshConfig> config;
    DatabaseBase databaseBase;
    TableDictionary tableDictionary;
    TableWaterMapping tableWaterMapping;
    ScriptLauncher scriptLauncher;
    std::unique_ptr<QtQuick2ApplicationViewer> viewer;
};

} // namespace PourTest
