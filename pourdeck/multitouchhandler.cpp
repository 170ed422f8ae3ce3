/*
 * Registers itself as an event filter on the whole application while it exists, so eventFilter
 * sees every event in the process. It acts only on touches sent to the object given to setViewer,
 * and only while the item is enabled. It sets pressed from the rectangle given to
 * setValidTouchRegion, and returns false on every path.
 */
#include "multitouchhandler.h"

#include <QCoreApplication>
#include <QTouchEvent>
#include <QWindow>

MultiTouchHandler::MultiTouchHandler(QQuickItem* parent)
    : QQuickItem(parent)
{
    // With no application object yet, no filter is installed and pressed stays false.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

MultiTouchHandler::~MultiTouchHandler()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MultiTouchHandler::setPressed(bool pressed)
{
    // The check keeps a finger moving inside the region from emitting pressedChanged on each
    // update.
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    emit pressedChanged(pressed);
}

void MultiTouchHandler::setViewer(QObject* newViewer)
{
    m_viewer = newViewer;
}

void MultiTouchHandler::setValidTouchRegion(int newXMin, int newXMax, int newYMin, int newYMax)
{
    m_xMin = newXMin;
    m_xMax = newXMax;
    m_yMin = newYMin;
    m_yMax = newYMax;
}

bool MultiTouchHandler::inRegion(int x, int y) const
{
    // The bounds are inclusive: for a region of 10..20, both x 10 and x 20 count.
    return x >= m_xMin && x <= m_xMax && y >= m_yMin && y <= m_yMax;
}

bool MultiTouchHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_viewer || watched != m_viewer || !isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        bool inside = false;
        const auto* touch = static_cast<QTouchEvent*>(event);
        for (const QTouchEvent::TouchPoint& point : touch->touchPoints()) {
            // Positions of a window's touch event are in its own pixels.
            const QPointF pos = point.pos();
            // Released points are skipped, so a finger lifted inside does not count. int()
            // truncates, so 20.9 is tested as 20.
            if (point.state() != Qt::TouchPointReleased && inRegion(int(pos.x()), int(pos.y())))
                inside = true;
        }
        setPressed(inside);
        break;
    }
    case QEvent::TouchEnd:
        setPressed(false);
        break;
    default:
        break;
    }
    return false;
}
