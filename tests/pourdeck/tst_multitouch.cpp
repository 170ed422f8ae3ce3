// The touch-region item on a real window under the display, fed with
// synthetic touch events of a test touch device, and the elapsed-time type.
#include "elapsedtimer.h"
#include "multitouchhandler.h"
#include "pourqml.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The page puts a MultiPointTouchArea under the handler. Its counters add the number of touch
// points in each press or release, so the cases can prove that touches still reach an item below
// the handler.
const char* const kPage = R"(
import QtQuick 2.2
import QuencoMultiTouch 1.0
Item {
    width: 400; height: 300
    // An item below that takes touches itself: it must still get them.
    MultiPointTouchArea {
        objectName: "below"
        anchors.fill: parent
        property int presses: 0
        property int releases: 0
        onPressed: presses += touchPoints.length
        onReleased: releases += touchPoints.length
    }
    MultiTouchHandler { objectName: "handler" }
}
)";

// The sequence's own window.
QWindow* const kSame = nullptr;

// A page from text, through a file of its own.
bool loadPage(QQuickView& view, QTemporaryDir& dir, const QByteArray& text, const char* name)
{
    // The page text is written to a file named `name` in the test's temporary directory. Each
    // `init` rewrites `page.qml`, and `otherObjects` writes `other.qml` beside it.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    // A short write returns false before `setSource`, so a partly written page is never loaded.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    view.setSource(QUrl::fromLocalFile(path));
    // The status is checked right after `setSource`, so a page that does not load makes the
    // caller's QVERIFY fail.
    return view.status() == QQuickView::Ready;
}

} // namespace

class TstMultiTouch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slideIntoRegion();
    void twoFingers();
    void disabledFreezes();
    void otherObjects();
    void defaultRegion();
    void elapsedTimer();

private:
    // A QTest touch sequence is sent when the returned temporary is destroyed at the end of the
    // statement. All presses and moves chained in one statement therefore form a single touch
    // event, always from `m_device`, on `window` or on the test's own view.
    QTest::QTouchEventSequence touch(QWindow* window = nullptr)
    {
        return QTest::touchEvent(window ? window : m_view.get(), m_device);
    }

    QTemporaryDir m_dir;
    // The device is created once in `initTestCase` and shared by every case.
    QTouchDevice* m_device = nullptr;
    // The view is rebuilt in `init` and destroyed in `cleanup`, so each case starts with a fresh
    // handler and zeroed counters.
    std::unique_ptr<QQuickView> m_view;
    MultiTouchHandler* m_handler = nullptr;
    QObject* m_below = nullptr;
};

void TstMultiTouch::initTestCase()
{
    registerPourdeckItemTypes();
    m_device = QTest::createTouchDevice();
}

void TstMultiTouch::init()
{
    m_view.reset(new QQuickView);
    QVERIFY(loadPage(*m_view, m_dir, QByteArray(kPage), "page.qml"));
    m_view->setPosition(0, 0);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_handler = m_view->rootObject()->findChild<MultiTouchHandler*>(QStringLiteral("handler"));
    m_below = m_view->rootObject()->findChild<QObject*>(QStringLiteral("below"));
    QVERIFY(m_handler && m_below);
    // The handler counts only the touches of the window given here, as `otherObjects` shows by
    // switching it.
    m_handler->setViewer(m_view.get());
    // Per `slideIntoRegion`, x runs from 100 to 200 and y from 50 to 150, bounds included. So
    // (100, 150) and (200, 60) are inside, while (99, 100) and (201, 60) are outside.
    m_handler->setValidTouchRegion(100, 200, 50, 150);
}

void TstMultiTouch::cleanup()
{
    m_view.reset();
}

void TstMultiTouch::slideIntoRegion()
{
    QSignalSpy changed(m_handler, &MultiTouchHandler::pressedChanged);
    touch().press(0, QPoint(20, 20), kSame);
    QVERIFY(!m_handler->pressed());
    touch().move(0, QPoint(99, 100), kSame);
    QVERIFY(!m_handler->pressed());
    // The bounds count.
    touch().move(0, QPoint(100, 150), kSame);
    QVERIFY(m_handler->pressed());
    touch().move(0, QPoint(200, 60), kSame);
    QVERIFY(m_handler->pressed());
    touch().move(0, QPoint(201, 60), kSame);
    QVERIFY(!m_handler->pressed());
    touch().move(0, QPoint(150, 100), kSame);
    QVERIFY(m_handler->pressed());
    touch().release(0, QPoint(150, 100), kSame);
    QVERIFY(!m_handler->pressed());
    // Only changes are signalled: in, out, in, out.
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.at(0), QList<QVariant>{true});
    QCOMPARE(changed.at(1), QList<QVariant>{false});
    // Never consumed: the item below saw the touch.
    QCOMPARE(m_below->property("presses").toInt(), 1);
    QCOMPARE(m_below->property("releases").toInt(), 1);
}

void TstMultiTouch::twoFingers()
{
    // Finger 1 at (300, 250) is outside, but finger 0 inside is enough for pressed to be true.
    touch().press(0, QPoint(150, 100), kSame).press(1, QPoint(300, 250), kSame);
    QVERIFY(m_handler->pressed());
    touch().move(0, QPoint(150, 100), kSame).move(1, QPoint(320, 260), kSame);
    QVERIFY(m_handler->pressed());
    // The inside finger is lifted: its release point no longer counts.
    touch().release(0, QPoint(150, 100), kSame).move(1, QPoint(320, 260), kSame);
    QVERIFY(!m_handler->pressed());
    // The other finger slides in.
    touch().move(1, QPoint(180, 140), kSame);
    QVERIFY(m_handler->pressed());
    touch().release(1, QPoint(180, 140), kSame);
    QVERIFY(!m_handler->pressed());
    // Each finger's press and release are counted once by the area below, giving two of each.
    QCOMPARE(m_below->property("presses").toInt(), 2);
    QCOMPARE(m_below->property("releases").toInt(), 2);
}

void TstMultiTouch::disabledFreezes()
{
    touch().press(0, QPoint(150, 100), kSame);
    QVERIFY(m_handler->pressed());
    m_handler->setEnabled(false);
    touch().move(0, QPoint(10, 10), kSame);
    // While disabled, the pressed state stays as it was, even through the release.
    QVERIFY(m_handler->pressed());
    touch().release(0, QPoint(10, 10), kSame);
    QVERIFY(m_handler->pressed());
    // Enabled again: the next touch event decides.
    m_handler->setEnabled(true);
    QVERIFY(m_handler->pressed());
    touch().press(0, QPoint(10, 10), kSame);
    QVERIFY(!m_handler->pressed());
    touch().release(0, QPoint(10, 10), kSame);
    // The two presses are the first one and the one after re-enabling; both reached the area
    // below.
    QCOMPARE(m_below->property("presses").toInt(), 2);
}

void TstMultiTouch::otherObjects()
{
    // Another window's touches change nothing.
    QQuickView other;
    QVERIFY(loadPage(other, m_dir, QByteArray("import QtQuick 2.2\nRectangle { width: 300; height: 200 }"),
                     "other.qml"));
    // At x = 450 the other window sits beside the 400-pixel-wide view, so touches sent to it never
    // land on the view.
    other.setPosition(450, 0);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    touch(&other).press(0, QPoint(150, 100), kSame);
    QVERIFY(!m_handler->pressed());
    touch(&other).release(0, QPoint(150, 100), kSame);

    touch().press(0, QPoint(150, 100), kSame);
    QVERIFY(m_handler->pressed());
    // Finger 1 touches the other window while finger 0 is still held on the view.
    touch(&other).press(1, QPoint(10, 10), kSame);
    touch(&other).release(1, QPoint(10, 10), kSame);
    QVERIFY(m_handler->pressed());
    touch().release(0, QPoint(150, 100), kSame);
    QVERIFY(!m_handler->pressed());

    // Watching another object: this window's touches no longer count.
    m_handler->setViewer(&other);
    touch().press(0, QPoint(150, 100), kSame);
    QVERIFY(!m_handler->pressed());
    touch().release(0, QPoint(150, 100), kSame);
}

void TstMultiTouch::defaultRegion()
{
    // With no region set, only the point (0, 0) counts. Both (1, 0) and (0, 1) fall outside it.
    MultiTouchHandler fresh;
    fresh.setViewer(m_view.get());
    touch().press(0, QPoint(0, 0), kSame);
    QVERIFY(fresh.pressed());
    touch().move(0, QPoint(1, 0), kSame);
    QVERIFY(!fresh.pressed());
    touch().move(0, QPoint(0, 1), kSame);
    QVERIFY(!fresh.pressed());
    touch().release(0, QPoint(0, 1), kSame);
    QVERIFY(!fresh.pressed());
}

void TstMultiTouch::elapsedTimer()
{
    ElapsedTimer timer;
    // The first `restart` measures from construction, which is expected to be well under 1000.
    const qlonglong first = timer.restart();
    QVERIFY2(first >= 0 && first < 1000, qPrintable(QString::number(first)));
    qlonglong last = timer.elapsed();
    // Reading many times in a row checks that `elapsed` never goes backwards.
    for (int i = 0; i < 100000; ++i) {
        const qlonglong now = timer.elapsed();
        QVERIFY(now >= last);
        last = now;
    }
    QTRY_VERIFY(timer.elapsed() >= 20);
    const qlonglong before = timer.restart();
    QVERIFY(before >= 20);
    // `elapsed` now counts from the restart, so it cannot exceed the at least 20 that `before`
    // measured.
    QVERIFY(timer.elapsed() <= before);
}

QTEST_MAIN(TstMultiTouch)
#include "tst_multitouch.moc"
