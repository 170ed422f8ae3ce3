// The pour page ("qrc:/Pourdeck/qml/main.qml") as the pour program shows it,
// under Xvfb, with the service program and hardware manager played by
// tidewell-testpeer on a private session bus: a card per barrel with the
// state overlays, brand images from the database, the idle blank-out, the
// screen saver, the hidden button, the temperature icon and demo mode.
// Screenshots of the main states go to tests/pourdeck/screenshots in the
// build folder.
#include "fakebin.h"
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourpage.h"
#include "pourtest.h"
#include "privatebus.h"
#include "programlog.h"
#include "qsqlcipherdriver.h"
#include "storeworker.h"
#include "testroot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using PourTest::LogCapture;
using PourTest::PourPage;

namespace {

// What a card shows: text, flags "E" service, "N" do not dispense, "P"
// product out (a "-" for each one off), and the icons' colour.
struct CardLook
{
    QString text;
    QString flags;
    QString color;
};

CardLook look(QQuickItem* card)
{
    QString flags;
    flags += card->property("isError").toBool() ? 'E' : '-';
    flags += card->property("isNoDispense").toBool() ? 'N' : '-';
    flags += card->property("isProductOut").toBool() ? 'P' : '-';
    return {card->property("merchBarrelStatus").toString(), flags,
            card->property("statusColor").value<QColor>().name()};
}

bool operator==(const CardLook& a, const CardLook& b)
{
    return a.text == b.text && a.flags == b.flags && a.color == b.color;
}

char* toString(const CardLook& l)
{
    return QTest::toString(QStringLiteral("[%1 | %2 | %3]").arg(l.text, l.flags, l.color));
}

const QString kRed = QStringLiteral("#ff0000");
const QString kBlue = QStringLiteral("#7f7fff");
const QString kDnd = QStringLiteral("DO NOT DISPENSE<BR>");

QList<CardLook> all4(const CardLook& l)
{
    return {l, l, l, l};
}

QString screenshotDir()
{
    const QString dir = TestRoot::buildDir() + QStringLiteral("/tests/pourdeck/screenshots/");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

Q_DECLARE_METATYPE(CardLook)
Q_DECLARE_METATYPE(QList<CardLook>)

class TstPourPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void overlays_data();
    void overlays();
    void stateFromServiceProgram();
    void sameStateNoFlood();
    void sameStateNewCardCount();
    void brandImagesByPosition();
    void brandPictureNames_data();
    void brandPictureNames();
    void typesWithoutCardImages();
    void gatewayCards();
    void idleBlankOut();
    void gatewayDisplayPower();
    void sameStateKeepsBlankOut();
    void gatewaySameStateNoPowerCalls();
    void screenSaver();
    void hiddenButton();
    void hiddenButtonDuringScreenSaver();
    void temperatureIcon();
    void demoModeAndReload();

private:
    // A fresh page on the given system type and settings.
    bool openPage(const QString& type, const QList<QPair<QString, QString>>& settings = {});
    void setFourBrands();

    std::unique_ptr<TestRoot> m_root;
    PeerProcess m_wrenchdeck;
    std::unique_ptr<PourPage> m_page;
};

void TstPourPage::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("zemlo")));
    LogCapture::instance().install();
    QVERIFY(m_wrenchdeck.start({"--own", "wrenchdeck", "--listen", "pourdeck"}));
}

void TstPourPage::init()
{
    QVERIFY(m_wrenchdeck.sync());
    m_wrenchdeck.clear();
    LogCapture::instance().clear();
}

void TstPourPage::cleanup()
{
    m_page.reset();
}

bool TstPourPage::openPage(const QString& type, const QList<QPair<QString, QString>>& settings)
{
    m_page.reset();
    // Every page setting back to its default unless the case sets it.
    DatabaseBase base;
    DatabaseBase::genericQuery(QStringLiteral(
        "DELETE FROM dictionary WHERE name IN ('mainIdleTimeout', 'screenSaverRotLimit', "
        "'screenSaverRotVelocity', 'screenSaverTimeout', 'numBarrels', 'mainGradient', 'mainWidth', "
        "'mainHeight', 'brandWidth', 'brandHeight', 'brandSpacing')"));
    if (!PourTest::prepareDatabase(type, settings))
        return false;
    m_page.reset(new PourPage);
    return m_page->loaded() && QTest::qWaitForWindowExposed(m_page->viewer.get());
}

void TstPourPage::setFourBrands()
{
    QVERIFY(PourTest::setBrands({{PourTest::brandPicture("frost_cola"), "1"},
                                 {PourTest::brandPicture("citrus_chill"), "2"},
                                 {PourTest::brandPicture("berry_blast"), "3"},
                                 {PourTest::brandPicture("blue_wave"), "4"}}));
}

void TstPourPage::overlays_data()
{
    QTest::addColumn<QList<uint>>("state"); // system status, then barrels 1 to 4
    QTest::addColumn<QString>("merchStatus");
    QTest::addColumn<QList<CardLook>>("cards");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("run: cool, run, spin, defrost")
        << QList<uint>{8, 1, 8, 2, 3} << ""
        << QList<CardLook>{{"", "---", kBlue}, {"", "---", kBlue}, {"Spinning", "E--", kBlue},
                           {kDnd + "Defrosting<BR>Be Right Back!", "-N-", kBlue}}
        << "run";
    QTest::newRow("run: error, supply, syrup out, purge")
        << QList<uint>{8, 4, 5, 268, 6} << ""
        << QList<CardLook>{{kDnd + "Call Service", "EN-", kRed}, {kDnd + "Check Supply", "-NP", kRed},
                           {kDnd + "Check Syrup", "-NP", kRed}, {"Purging", "E--", kBlue}}
        << "barrel-faults";
    QTest::newRow("run: fill, startup, brix, calibrating")
        << QList<uint>{8, 7, 10, 11, 257} << ""
        << QList<CardLook>{{"Filling", "E--", kBlue}, {kDnd + "Freezing<BR>Be Right Back!", "-N-", kBlue},
                           {"Brixing", "E--", kBlue}, {kDnd + "Calibrating", "EN-", kBlue}}
        << "barrel-service";
    QTest::newRow("auto defrost: off, unknown, hot barrel, cool")
        << QList<uint>{6, 0, 4294967295u, 259, 1} << ""
        << QList<CardLook>{{kDnd + "Barrel Off", "-N-", kBlue}, {kDnd + "Call Service", "EN-", kRed},
                           {kDnd + "Call Service", "EN-", kRed}, {"", "---", kBlue}}
        << "";
    QTest::newRow("water out keeps its text")
        << QList<uint>{265, 5, 1, 268, 0} << "Check Water"
        << QList<CardLook>{{kDnd + "Check Water", "-NP", kRed}, {kDnd + "Check Water", "-NP", kRed},
                           {kDnd + "Check Water", "-NP", kRed}, {kDnd + "Barrel Off", "-NP", kRed}}
        << "water-out";
    QTest::newRow("CO2 out")
        << QList<uint>{266, 1, 1, 1, 1} << "Check CO<sub>2</sub>"
        << all4({kDnd + "Check CO<sub>2</sub>", "-NP", kRed}) << "";
    QTest::newRow("comm error")
        << QList<uint>{259, 1, 1, 1, 1} << "Comm Error, Call Service"
        << all4({kDnd + "Call Service", "EN-", kRed}) << "comm-error";
    QTest::newRow("error mode") << QList<uint>{2, 1, 1, 1, 1} << "Call Service"
                                << all4({kDnd + "Call Service", "EN-", kRed}) << "";
    QTest::newRow("unknown status") << QList<uint>{4294967295u, 1, 1, 1, 1} << "Call Service"
                                    << all4({kDnd + "Call Service", "EN-", kRed}) << "";
    QTest::newRow("stopped") << QList<uint>{1, 1, 1, 1, 1} << "Stopped"
                             << all4({kDnd + "System Stopped", "-N-", kBlue}) << "";
    QTest::newRow("off") << QList<uint>{3, 1, 1, 1, 1} << "Off"
                         << all4({kDnd + "System Off", "-N-", kBlue}) << "";
    QTest::newRow("sleeping") << QList<uint>{4, 1, 1, 1, 1} << "Sleeping"
                              << all4({kDnd + "Sleeping", "-N-", kBlue}) << "sleeping";
    QTest::newRow("preparing for sleep")
        << QList<uint>{257, 1, 1, 1, 1} << "Preparing For Sleep"
        << all4({kDnd + "Preparing For Sleep", "-N-", kBlue}) << "";
    QTest::newRow("waking up") << QList<uint>{5, 1, 1, 1, 1} << "Waking Up"
                               << all4({kDnd + "Waking Up", "-N-", kBlue}) << "";
    QTest::newRow("debug mode") << QList<uint>{7, 1, 1, 1, 1} << "Debug Mode"
                                << all4({"DO NOT DISPENSE", "EN-", kBlue}) << "";
    QTest::newRow("calibration mode") << QList<uint>{258, 1, 1, 1, 1} << "Calibration Mode"
                                      << all4({"", "---", kBlue}) << "";
}

void TstPourPage::overlays()
{
    QFETCH(QList<uint>, state);
    QFETCH(QString, merchStatus);
    QFETCH(QList<CardLook>, cards);
    QFETCH(QString, screenshot);

    setFourBrands();
    QVERIFY(openPage("zemlo"));
    // Before any state: every icon in red, no text, status "Initializing...".
    QCOMPARE(look(m_page->card(1)), (CardLook{"", "ENP", kRed}));
    QCOMPARE(m_page->root()->property("merchStatus").toString(), QStringLiteral("Initializing..."));

    Event::instance()->zemloState(state[0], state[1], state[2], state[3], state[4]);
    QCOMPARE(m_page->root()->property("merchStatus").toString(), merchStatus);
    QCOMPARE(m_page->item("statusLine")->isVisible(), !merchStatus.isEmpty());
    for (int n = 1; n <= 4; ++n) {
        QQuickItem* card = m_page->card(n);
        QVERIFY(card->isVisible());
        QCOMPARE(look(card), cards[n - 1]);
        const CardLook& l = cards[n - 1];
        // The brand shows dimmed under any icon.
        QCOMPARE(PourPage::findItem(card, "brandImage")->opacity(), l.flags == "---" ? 1.0 : 0.25);
        QCOMPARE(PourPage::findItem(card, "serviceIcon")->isVisible(), l.flags[0] == 'E');
        QCOMPARE(PourPage::findItem(card, "noDispenseIcon")->isVisible(), l.flags[1] == 'N');
        QCOMPARE(PourPage::findItem(card, "productOutIcon")->isVisible(), l.flags[2] == 'P');
        QCOMPARE(PourPage::findItem(card, "statusBox")->isVisible(), !l.text.isEmpty());
    }
    QVERIFY(LogCapture::instance().count(QStringLiteral("EVENT onQmlZemloState: %1 %2 %3 %4 %5")
                                             .arg(state[0]).arg(state[1]).arg(state[2]).arg(state[3])
                                             .arg(state[4]))
            == 1);

    if (!screenshot.isEmpty()) {
        QTest::qWait(100);
        const QImage shot = m_page->viewer->grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(screenshotDir() + screenshot + ".png"));
    }
}

// End to end on the bus: the service program's signal changes the card.
void TstPourPage::stateFromServiceProgram()
{
    setFourBrands();
    QVERIFY(openPage("zemlo"));
    // The page announced its start, and the service program answers it.
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning").isNull());
    m_wrenchdeck.send("emit zemloState 8 1 1 268 1");
    QTRY_COMPARE(look(m_page->card(3)), (CardLook{kDnd + "Check Syrup", "-NP", kRed}));
    QCOMPARE(look(m_page->card(1)), (CardLook{"", "---", kBlue}));
}

// The service program sends the state again whenever a reading changes:
// a steady state re-sent past the flood limit is no flood, and the next
// change is shown.
void TstPourPage::sameStateNoFlood()
{
    setFourBrands();
    QVERIFY(openPage("zemlo"));
    FakeBin bin;
    bin.addRecorder(QStringLiteral("reboot"));
    {
        ProgramLog log;
        for (int i = 0; i < 1100; ++i)
            m_wrenchdeck.send("emit zemloState 8 1 10 10 10");
        m_wrenchdeck.send("emit zemloState 8 10 1 10 10");
        QTRY_COMPARE_WITH_TIMEOUT(look(m_page->card(2)), (CardLook{"", "---", kBlue}), 60000);
        QCOMPARE(look(m_page->card(1)), (CardLook{kDnd + "Freezing<BR>Be Right Back!", "-N-", kBlue}));
        QVERIFY(StoreWorker::waitIdle());
        QCOMPARE(log.count(QStringLiteral("Message flood detected")), 0);
        QCOMPARE(log.count(QStringLiteral("EVENT onQmlZemloState")), 2);
    }
    QCOMPARE(bin.calls(QStringLiteral("reboot")), QStringList());
}

// A reload that shows more cards takes the same state again for them.
void TstPourPage::sameStateNewCardCount()
{
    setFourBrands();
    QVERIFY(openPage("zemlo", {{"numBarrels", "2"}}));
    m_wrenchdeck.send("emit zemloState 8 1 1 4 4");
    QTRY_COMPARE(look(m_page->card(1)), (CardLook{"", "---", kBlue}));
    QCOMPARE(look(m_page->card(3)), (CardLook{"", "ENP", kRed}));

    QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("numBarrels"), QStringLiteral("4")));
    m_wrenchdeck.send("emit showPourdeck");
    QTRY_COMPARE(m_page->root()->property("numBarrels").toInt(), 4);
    m_wrenchdeck.send("emit zemloState 8 1 1 4 4");
    QTRY_COMPARE(look(m_page->card(3)), (CardLook{kDnd + "Call Service", "EN-", kRed}));
    QCOMPARE(look(m_page->card(4)), (CardLook{kDnd + "Call Service", "EN-", kRed}));
}

// A brand position of "12" matches barrels 1 and 2 (LIKE); the first
// matching row wins; a barrel without a brand shows no card.
void TstPourPage::brandImagesByPosition()
{
    QVERIFY(PourTest::setBrands({{PourTest::brandPicture("frost_cola"), "12"},
                                 {PourTest::brandPicture("citrus_chill"), "2"},
                                 {PourTest::brandPicture("berry_blast"), "3"}}));
    QVERIFY(openPage("zemlo"));
    const auto address = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };
    QCOMPARE(m_page->card(1)->property("imageSource").toString(), address(PourTest::brandPicture("frost_cola")));
    QCOMPARE(m_page->card(2)->property("imageSource").toString(), address(PourTest::brandPicture("frost_cola")));
    QCOMPARE(m_page->card(3)->property("imageSource").toString(), address(PourTest::brandPicture("berry_blast")));
    QCOMPARE(m_page->card(4)->property("imageSource").toString(), QString());
    QVERIFY(m_page->card(3)->isVisible());
    QVERIFY(!m_page->card(4)->isVisible());
    QCOMPARE(LogCapture::instance().count("barrel 4 = "), 1);
}

// Brand pictures whose file names hold "#", "?", "%" or a space are shown,
// as the service program's brand set-up shows them.
void TstPourPage::brandPictureNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("#") << QStringList{"Frost #1"};
    QTest::newRow("?") << QStringList{"Citrus?"};
    QTest::newRow("%41, not A") << QStringList{"Berry%41"};
    QTest::newRow("space") << QStringList{"Blue wave"};
    QTest::newRow("all four") << QStringList{"Frost #1", "Citrus?", "Berry%41", "Blue wave"};
}

void TstPourPage::brandPictureNames()
{
    QFETCH(QStringList, names);
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < names.size(); ++i) {
        const QString file = PourTest::brandPicture(names.at(i));
        QFile::remove(file);
        QVERIFY(QFile::copy(PourTest::brandPicture(QStringLiteral("frost_cola")), file));
        rows.append({file, QString::number(i + 1)});
    }
    auto remove = qScopeGuard([&] {
        for (const auto& r : rows)
            QFile::remove(r.first);
    });
    QVERIFY(PourTest::setBrands(rows));
    QVERIFY(openPage("zemlo", {{"numBarrels", QString::number(names.size())}}));
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem* image = PourPage::findItem(m_page->card(i + 1), QStringLiteral("brandImage"));
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    }
}

void TstPourPage::typesWithoutCardImages()
{
    setFourBrands();
    for (const char* type : {"oskan", "talvo"}) {
        QVERIFY(openPage(type, {{"numBarrels", "4"}}));
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(!m_page->card(n)->isVisible());
            QCOMPARE(m_page->card(n)->property("imageSource").toString(), QString());
        }
    }
}

// The gateway: two columns at most, smaller cards with their barrel number,
// and "Running" in the status line.
void TstPourPage::gatewayCards()
{
    setFourBrands();
    QVERIFY(openPage("zemlogateway", {{"numBarrels", "4"}}));
    Event::instance()->zemloState(8, 1, 1, 1, 1);
    QCOMPARE(m_page->root()->property("columns").toInt(), 2);
    QCOMPARE(m_page->root()->property("hScale").toReal(), 0.75);
    QCOMPARE(m_page->root()->property("merchStatus").toString(), QStringLiteral("Running"));
    QQuickItem* card = m_page->card(1);
    QCOMPARE(card->width(), 420 * 0.75);
    QCOMPARE(m_page->card(3)->y(), card->height() + m_page->config->brandSpacing());
    QTest::qWait(100);
    QVERIFY(m_page->viewer->grabWindow().save(screenshotDir() + "gateway.png"));
}

void TstPourPage::idleBlankOut()
{
    setFourBrands();
    QVERIFY(openPage("zemlo", {{"mainIdleTimeout", "1"}}));
    QQuickItem* root = m_page->root();
    QCOMPARE(root->property("idleTimeout").toInt(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("displayOn").toBool(), 3000);
    QVERIFY(m_page->item("blankOut")->isVisible());
    QVERIFY(m_page->viewer->grabWindow().save(screenshotDir() + "blank-out.png"));

    // A touch brings the display back and is reported as activity.
    QTest::mousePress(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(root->property("displayOn").toBool());
    QVERIFY(!m_wrenchdeck.waitFor("signal activity").isNull());
    // Any handled signal of the bus endpoint does too.
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("displayOn").toBool(), 3000);
    Event::instance()->zemloState(8, 1, 1, 1, 1);
    QVERIFY(root->property("displayOn").toBool());

    // While the window is handed over the display is not blanked.
    Event::instance()->showWrenchdeckReceived();
    QVERIFY(!root->property("mainVisible").toBool());
    QTest::qWait(1500);
    QVERIFY(root->property("displayOn").toBool());
    Event::instance()->showPourdeck();

    // 0 never blanks.
    QVERIFY(openPage("zemlo", {{"mainIdleTimeout", "0"}}));
    QTest::qWait(1500);
    QVERIFY(m_page->root()->property("displayOn").toBool());
}

// On the gateway the display itself is switched off and on with vcgencmd.
void TstPourPage::gatewayDisplayPower()
{
    const QString bin = m_root->file("/tmp/bin");
    const QString record = m_root->file("/tmp/vcgencmd.log");
    QVERIFY(PourTest::writeFile(bin + "/vcgencmd", "#!/bin/sh\necho \"$@\" >> " + record.toUtf8() + "\n"));
    QVERIFY(QFile::setPermissions(bin + "/vcgencmd", QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);

    QVERIFY(openPage("zemlogateway", {{"mainIdleTimeout", "1"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->root()->property("displayOn").toBool(), 3000);
    // With the display off a tap wakes it; with it on a tap opens the menu.
    QTest::mouseClick(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(m_page->root()->property("displayOn").toBool());
    QVERIFY(m_page->viewer->isVisible());
    QTest::mouseClick(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(!m_wrenchdeck.waitFor("signal showWrenchdeck").isNull());
    QVERIFY(!m_page->viewer->isVisible());
    qputenv("PATH", path);

    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(calls.contains("display_power 0") && calls.last() == "display_power 1", qPrintable(calls.join(',')));
    Event::instance()->showPourdeck();
}

// The same state re-sent while the screen is idle neither keeps the display
// on nor wakes it; a changed state wakes it.
void TstPourPage::sameStateKeepsBlankOut()
{
    setFourBrands();
    QVERIFY(openPage("zemlo", {{"mainIdleTimeout", "1"}}));
    QQuickItem* root = m_page->root();
    QSignalSpy changes(root, SIGNAL(displayOnChanged()));
    QElapsedTimer clock;
    clock.start();
    qint64 blankedAt = -1;
    while (clock.elapsed() < 3000) {
        m_wrenchdeck.send("emit zemloState 8 1 1 1 1");
        QTest::qWait(300);
        if (blankedAt < 0 && !root->property("displayOn").toBool())
            blankedAt = clock.elapsed();
    }
    QVERIFY2(blankedAt >= 0 && blankedAt <= 2000, qPrintable(QString::number(blankedAt)));

    // Once every re-send has arrived (the change after them is shown), the
    // display went off once and came on once, with the change.
    m_wrenchdeck.send("emit zemloState 8 0 1 1 1");
    QTRY_COMPARE(look(m_page->card(1)), (CardLook{kDnd + "Barrel Off", "-N-", kBlue}));
    QVERIFY(root->property("displayOn").toBool());
    QCOMPARE(changes.count(), 2);
}

// On the gateway a re-sent state runs no vcgencmd; a changed one powers the
// display on once.
void TstPourPage::gatewaySameStateNoPowerCalls()
{
    FakeBin bin;
    bin.addRecorder(QStringLiteral("vcgencmd"));
    QVERIFY(openPage("zemlogateway"));
    m_wrenchdeck.send("emit zemloState 8 1 1 1 1");
    QTRY_COMPARE(m_page->root()->property("merchStatus").toString(), QStringLiteral("Running"));
    bin.clear(QStringLiteral("vcgencmd"));

    for (int i = 0; i < 20; ++i)
        m_wrenchdeck.send("emit zemloState 8 1 1 1 1");
    m_wrenchdeck.send("emit zemloState 3 1 1 1 1");
    QTRY_COMPARE(m_page->root()->property("merchStatus").toString(), QStringLiteral("Off"));
    QCOMPARE(bin.calls(QStringLiteral("vcgencmd")), QStringList{"display_power 1"});
}

// Each card in turn swings to +limit, back, to -limit and back; a press ends
// the round at once.
void TstPourPage::screenSaver()
{
    setFourBrands();
    QVERIFY(openPage("zemlo", {{"screenSaverTimeout", "300"},
                               {"screenSaverRotVelocity", "400"},
                               {"screenSaverRotLimit", "40"}}));
    QVector<qreal> highest(5, 0), lowest(5, 0);
    QVector<int> firstMoved(5, -1);
    QElapsedTimer clock;
    clock.start();
    // Until card 3 has had its turn (the animations follow the display's
    // frames, which a loaded machine delivers late).
    QDeadlineTimer deadline(30000);
    while (!(highest[3] >= 40.0 && lowest[3] <= -40.0) && !deadline.hasExpired()) {
        for (int n = 1; n <= 4; ++n) {
            const qreal a = m_page->card(n)->property("transformAngle").toReal();
            highest[n] = qMax(highest[n], a);
            lowest[n] = qMin(lowest[n], a);
            if (a != 0 && firstMoved[n] < 0)
                firstMoved[n] = int(clock.elapsed());
            // One card at a time.
            int moving = 0;
            for (int k = 1; k <= 4; ++k)
                moving += m_page->card(k)->property("transformAngle").toReal() != 0 ? 1 : 0;
            QVERIFY(moving <= 1);
        }
        QTest::qWait(5);
    }
    // Each of cards 1 to 3 swung to both sides.
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(highest[n], 40.0);
        QCOMPARE(lowest[n], -40.0);
    }
    // (Only the order: animations follow the display's frames, which on
    // Xvfb need not keep to the clock.)
    QVERIFY(firstMoved[1] >= 0 && firstMoved[1] < firstMoved[2] && firstMoved[2] < firstMoved[3]);

    // A press: the swinging card returns at once and the round ends.
    QTest::mousePress(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(m_page->viewer.get(), Qt::LeftButton, {}, QPoint(5, 5));
    for (int n = 1; n <= 4; ++n)
        QTRY_COMPARE(m_page->card(n)->property("transformAngle").toReal(), 0.0);
    QObject* saver = m_page->object("screenSaver");
    QTRY_COMPARE(saver->property("cardIndex").toInt(), 0);
    // And it starts again after the next quiet time, with card 1.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->card(1)->property("transformAngle").toReal() > 0, 2000);
}

// Held for five seconds, the hidden button in the page's centre hands the
// screen to the service program; released earlier it does nothing.
void TstPourPage::hiddenButton()
{
    setFourBrands();
    QVERIFY(openPage("zemlo"));
    QSignalSpy cleared(Event::instance(), &Event::clearMenuResources);
    QQuickItem* button = m_page->item("secretButton");
    QCOMPARE(button->width(), 70.0);
    QCOMPARE(button->opacity(), 0.0);

    QTest::mousePress(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    // Released well before the five seconds (a loaded machine may stretch the wait).
    QTest::qWait(3000);
    QTest::mouseRelease(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    QTest::qWait(300);
    QVERIFY(m_page->viewer->isVisible());
    QCOMPARE(cleared.count(), 0);

    QTest::mousePress(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->viewer->isVisible(), 10000);
    QTest::mouseRelease(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    QVERIFY(!m_wrenchdeck.waitFor("signal showWrenchdeck").isNull());
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!m_page->root()->property("mainVisible").toBool());

    // The service menu is left: the window and the page come back.
    m_wrenchdeck.send("emit showPourdeck");
    QTRY_VERIFY(m_page->viewer->isVisible());
    QVERIFY(m_page->root()->property("mainVisible").toBool());
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning").isNull());
}

// A technician's hold while the screen saver swings a card: the press ends
// the round and the hold still hands the screen over.
void TstPourPage::hiddenButtonDuringScreenSaver()
{
    setFourBrands();
    QVERIFY(openPage("zemlo", {{"screenSaverTimeout", "300"},
                               {"screenSaverRotVelocity", "10"},
                               {"screenSaverRotLimit", "40"}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->card(1)->property("transformAngle").toReal() > 0, 10000);
    QTest::mousePress(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->viewer->isVisible(), 10000);
    QTest::mouseRelease(m_page->viewer.get(), Qt::LeftButton, {}, m_page->centre());
    QVERIFY(!m_wrenchdeck.waitFor("signal showWrenchdeck").isNull());
    m_wrenchdeck.send("emit showPourdeck");
    QTRY_VERIFY(m_page->viewer->isVisible());
}

void TstPourPage::temperatureIcon()
{
    setFourBrands();
    QVERIFY(openPage("zemlo"));
    QQuickItem* icon = m_page->item("overheatIcon");
    auto poll = [this] {
        // The page polls every 10 s; its timer is made to fire now.
        for (QObject* o : m_page->root()->findChildren<QObject*>()) {
            if (o->metaObject()->className() == QByteArray("QQmlTimer") && o->property("interval").toInt() == 10000)
                QMetaObject::invokeMethod(o, "triggered");
        }
    };
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "40000\n"));
    poll();
    QCOMPARE(m_page->root()->property("isTempCritical").toInt(), 0);
    QVERIFY(!icon->isVisible());

    // Hot: steady.
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "71000\n"));
    poll();
    QCOMPARE(m_page->root()->property("isTempCritical").toInt(), 1);
    for (int i = 0; i < 12; ++i) {
        QVERIFY(icon->isVisible());
        QTest::qWait(100);
    }
    QVERIFY(m_page->viewer->grabWindow().save(screenshotDir() + "hot.png"));

    // Overheating: blinking at 500 ms.
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "76000\n"));
    poll();
    QCOMPARE(m_page->root()->property("isTempCritical").toInt(), 2);
    int shown = 0, hidden = 0;
    for (int i = 0; i < 24; ++i) {
        (icon->isVisible() ? shown : hidden)++;
        QTest::qWait(100);
    }
    QVERIFY(shown >= 6 && hidden >= 6);

    // A press on it shows the label for 3 s.
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), "71000\n"));
    poll();
    QTRY_VERIFY(icon->isVisible());
    const QPoint at = icon->mapToScene(QPointF(32, 32)).toPoint();
    QTest::mouseClick(m_page->viewer.get(), Qt::LeftButton, {}, at);
    QQuickItem* label = m_page->item("serviceLabel");
    QVERIFY(label->isVisible());
    QCOMPARE(label->property("text").toString(), QStringLiteral("New System Messages"));
    QVERIFY(!icon->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 4000);
    QVERIFY(icon->isVisible());
    PourTest::writeFile(TidewellPaths::systemTemperatureFile(), QByteArray());
}

void TstPourPage::demoModeAndReload()
{
    setFourBrands();
    QVERIFY(openPage("zemlo"));
    QQuickItem* mode = m_page->item("modeLine");
    QVERIFY(!mode->isVisible());
    m_wrenchdeck.send("emit demoMode true");
    QTRY_VERIFY(mode->isVisible());
    QCOMPARE(mode->property("text").toString(), QStringLiteral("DEMO MODE"));
    m_wrenchdeck.send("emit demoMode false");
    QTRY_VERIFY(!mode->isVisible());

    // Shown again, the page reloads its brand cards from the database.
    QVERIFY(PourTest::setBrands({{PourTest::brandPicture("blue_wave"), "1"}}));
    m_wrenchdeck.send("emit showPourdeck");
    QTRY_COMPARE(m_page->card(1)->property("imageSource").toString(),
                 QUrl::fromLocalFile(PourTest::brandPicture("blue_wave")).toString());
    QVERIFY(!m_page->card(2)->isVisible());
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    Application app(argc, argv);
    Q_INIT_RESOURCE(pourdeck);
    PourTest::registerPourTypes();
    TstPourPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pourpage.moc"
