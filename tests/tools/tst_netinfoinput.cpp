// User input while the network tests wait for their reply: a real click on
// the display (xdotool) made while the status-page test waits is held back
// until it has answered; the plain URL test lets it through at once.
#include "databasehelper.h"
#include "httpstub.h"
#include "qmlnetinfocontroller.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {
class ClickWindow : public QWindow
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};
} // namespace

class TestNetInfoInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseHelper> m_db;
    HttpStub m_http;
    ClickWindow m_window;
    int m_pressesDuringWait = -1;

    void clickDuringWait()
    {
        m_http.onRequest = [this](const QByteArray&) {
            QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "100", "100", "click", "1"});
            // Give the display time to hand the click over while still waiting.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        };
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        QSqlCipher::registerDriver();
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        m_db = std::make_unique<DatabaseHelper>();
        QVERIFY(DatabaseHelper::initializeDatabase());
        QVERIFY(m_http.listen());
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                    QStringLiteral("127.0.0.1:%1").arg(m_http.port())));
        m_window.setGeometry(0, 0, 200, 200);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        clickDuringWait();
    }

    void statusPageHoldsInputBack()
    {
        m_http.set("/healthCheck", {200, R"({"status":"ok","message":"site is up"})", 1500, false});
        m_window.presses = 0;
        QMLNetInfoController c;
        QVERIFY(c.testDMSStatusPage());
        QCOMPARE(m_window.presses, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.presses, 1, 10000);
    }

    void urlTestLetsInputThrough()
    {
        m_http.set("/slow", {200, "hello", 1500, false});
        m_window.presses = 0;
        QMLNetInfoController c;
        QVERIFY(c.testURLConnect(m_http.url(QStringLiteral("/slow"))));
        QCOMPARE(m_window.presses, 1);
    }
};

int main(int argc, char** argv)
{
    // Real clicks at a screen position: a display of its own, so that no
    // other test's window is under the pointer.
    if (!qEnvironmentVariableIsSet("TIDEWELL_OWN_DISPLAY")
        && !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        qputenv("TIDEWELL_OWN_DISPLAY", "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"), const_cast<char*>("-screen 0 640x480x24 -noreset")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestNetInfoInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netinfoinput.moc"
