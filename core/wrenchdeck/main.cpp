// Start-up and shutdown of the service program, in its fixed order. Steps
// whose objects are not part of the program yet are left out.
#include "application.h"
#include "event.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "tidewellpaths.h"

#include <QCursor>
#include <QDebug>
#include <QQmlContext>
#include <QUrl>

int main(int argc, char* argv[])
{
    // The log handler reads a setting before the application object exists, and Qt cannot load driver plug-ins before then.
    QSqlCipher::registerDriver();

    // 2. The application object.
    Application app(argc, argv);

    // 11. Singletons: the bus endpoint takes its name and opens the snapshot
    // socket when it is built.
    Event* event = Event::getInstance();

    // 12. Connections.
    QObject::connect(event, &Event::shutTheAppDown, &app, &Application::quitApp);

    // 15. The viewer and its root context.
    QtQuick2ApplicationViewer viewer;
    QQmlContext* context = viewer.rootContext();

    // 16. Objects for the pages.
    context->setContextProperty(QStringLiteral("event"), event);

    // 20. The window.
    const int width = 1920;
    const int height = 1080;
    viewer.setMinimumSize(QSize(width, height));
    viewer.setPosition(0, 0);
    if (argc == 1) {
        viewer.setCursor(QCursor(Qt::BlankCursor));
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        viewer.setFlags(viewer.flags() | Qt::FramelessWindowHint);
    }
    viewer.setSource(QUrl(QStringLiteral("qrc:/Wrenchdeck/qml/main.qml")));
    viewer.setClearBeforeRendering(true);
    viewer.showExpanded();
    if (argc > 1)
        event->loadUI();

    // 21. The event loop.
    return app.exec();
}
