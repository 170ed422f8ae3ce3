// The baseline of the shell's start-up figure: a bare Qt Quick window of the
// same size, one plain rectangle, nothing else.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1920, 1080);
    window.setPosition(0, 0);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nRectangle { width: 1920; height: 1080; color: \"#1d2731\" }\n", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return 1;
    item->setParentItem(window.contentItem());
    window.show();
    return app.exec();
}
