#pragma once

#include <QPointer>
#include <QQuickItem>

// Tells whether a finger rests inside a rectangle of the watched window.
// It filters the events of the whole application, so it sees the window's
// touches before any item does (also where the items on top take them), and
// never consumes one. Draws nothing.
class MultiTouchHandler : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)

public:
    explicit MultiTouchHandler(QQuickItem* parent = nullptr);
    ~MultiTouchHandler() override;

    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);

    // The object whose touch events count, normally the window ("viewer").
    Q_INVOKABLE void setViewer(QObject* newViewer);
    // The region in the watched object's pixels, bounds included.
    Q_INVOKABLE void setValidTouchRegion(int newXMin, int newXMax, int newYMin, int newYMax);

signals:
    void pressedChanged(bool pressed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inRegion(int x, int y) const;

    QPointer<QObject> m_viewer;
    int m_xMin = 0;
    int m_xMax = 0;
    int m_yMin = 0;
    int m_yMax = 0;
    bool m_pressed = false;
};
