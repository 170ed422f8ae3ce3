// The manual viewer item under an X server of its own (-dpi 96): PDF files
// made at test time (ten pages, a locked copy, a truncated copy), text files,
// the suffix rules, paging and the render resolution; a missing file leaves
// a row in the short message log of a private encrypted database.
#include "ownxvfb.h"
#include "pdffixtures.h"
#include "qmlfileview.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "testroot.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <poppler-qt5.h>

#include <memory>

namespace {
// Every message text seen since the last init(), which clears it.
QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Records the text, then forwards to the earlier handler so output still reaches it.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    g_log << msg;
    if (g_previous)
        g_previous(type, context, msg);
}
} // namespace

class TestFileView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { g_log.clear(); }
    void sameSourceLoadsOnce();
    void textFile();
    void suffixes_data();
    void suffixes();
    void paging();
    void lockedAndBroken();
    void missingFile();
    void renderResolution();

private:
    QString file(const QString& name) const { return m_root->root() + QStringLiteral("/manuals/") + name; }
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<TableDictionary> m_dictionary;
};

void TestFileView::initTestCase()
{
    QSqlCipher::registerDriver();
    // missingFile expects this name in the name column of its log row.
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    m_root = std::make_unique<TestRoot>();
    QVERIFY(m_root->isValid());
    m_dictionary = std::make_unique<TableDictionary>();
    // The systemMessages table must exist before missingFile clears and reads it.
    QVERIFY(TableMessages::initializeTable());
    // The previous handler is kept so cleanupTestCase can put it back.
    g_previous = qInstallMessageHandler(captureLog);

    // guide.en.pdf holds the same bytes as Manual.PDF; suffixes shows that only the name decides
    // whether it loads.
    QVERIFY(PdfFixtures::writePdf(file("Manual.PDF"), 10));
    QVERIFY(QFile::copy(file("Manual.PDF"), file("guide.en.pdf")));
    QVERIFY(PdfFixtures::lockPdf(file("Manual.PDF"), file("locked.pdf")));
    QVERIFY(PdfFixtures::truncateCopy(file("Manual.PDF"), file("truncated.pdf"), 200));
    QVERIFY(PdfFixtures::writeText(file("notes.TXT"), {"one"}));
    QVERIFY(PdfFixtures::writeText(file("three.txt"), {"First line of the manual", "Second line", "Third"}));
}

// The handler is restored first so no message reaches g_log while the fixtures are released.
void TestFileView::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    m_dictionary.reset();
    m_root.reset();
}

// A repeated source and the empty source emit no sourceChanged, and the file is loaded only once.
void TestFileView::sameSourceLoadsOnce()
{
    QMLFileView view;
    QSignalSpy changed(&view, &QMLFileView::sourceChanged);
    view.setSource(file("three.txt"));
    view.setSource(file("three.txt"));
    view.setSource(QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(g_log.count(QStringLiteral("PDF: loading file...")), 1);
    QCOMPARE(g_log.filter(QStringLiteral("PDF: Please enter valid url. Your url: ")).size(), 2);
}

void TestFileView::textFile()
{
    QMLFileView view;
    view.setWidth(400);
    QSignalSpy next(&view, &QMLFileView::enableNextButton);
    QSignalSpy previous(&view, &QMLFileView::enablePreviousButton);
    view.setSource(file("three.txt"));
    // Three lines at 22 pixels each give 66, the same per-line height as a one-line message in
    // suffixes.
    QCOMPARE(view.pageSize(), QSize(400, 66));
    QCOMPARE(view.height(), 66.0);
    QCOMPARE(view.text(), QStringLiteral("First line of the manual\nSecond line\nThird\n"));
    QVERIFY(view.image().isNull());
    // A text file has no next page, so the button is reported disabled once.
    QCOMPARE(next.count(), 1);
    QCOMPARE(next.at(0).at(0).toBool(), false);
    QCOMPARE(previous.count(), 1);

    // Drawn from (10, 10), wrapped to the width; nothing left of x 10.
    view.setWidth(120);
    view.loadPage();
    QImage canvas(120, 66, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.paint(&painter);
    painter.end();
    // Dark pixels (gray below 128) are counted overall and within the first 10 columns and rows.
    // Text drawn from (10, 10) must leave those bands blank.
    int inked = 0, leftInk = 0, topInk = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (qGray(canvas.pixel(x, y)) < 128) {
                ++inked;
                leftInk += x < 10;
                topInk += y < 10;
            }
        }
    }
    QVERIFY(inked > 50);
    QCOMPARE(leftInk, 0);
    QCOMPARE(topInk, 0);
}

// The rows show the rule: lowercase .txt and .PDF load, uppercase .TXT does not, and a name with
// two dots is refused even with .pdf.
void TestFileView::suffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pages");
    QTest::newRow("notes.TXT") << "notes.TXT" << "File format not supported." << 0;
    QTest::newRow("guide.en.pdf") << "guide.en.pdf" << "File format not supported." << 0;
    QTest::newRow("Manual.PDF") << "Manual.PDF" << QString() << 10;
}

void TestFileView::suffixes()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, pages);
    QMLFileView view;
    view.setWidth(600);
    view.setSource(file(name));
    QCOMPARE(view.text(), text);
    QCOMPARE(view.numPages(), pages);
    // An image exists exactly when the file has pages.
    QCOMPARE(view.image().isNull(), pages == 0);
    // A message alone is still laid out one line high.
    if (pages == 0)
        QCOMPARE(view.pageSize(), QSize(600, 22));
}

void TestFileView::paging()
{
    QMLFileView view;
    view.setWidth(300);
    QSignalSpy pageChanged(&view, &QMLFileView::currentPageChanged);
    view.setSource(file("Manual.PDF"));
    QCOMPARE(view.numPages(), 10);
    const QImage first = view.image();
    QVERIFY(!first.isNull());
    // The rendered page is scaled to the item width, so its size is the page size.
    QCOMPARE(view.pageSize(), first.size());
    QCOMPARE(view.pageSize().width(), 300);

    // -1, 10 and 11 lie outside 0..9 and 0 is already current, so none of them emits
    // currentPageChanged.
    for (int page : {-1, 10, 0, 11})
        view.setCurrentPage(page);
    QCOMPARE(pageChanged.count(), 0);
    QCOMPARE(view.currentPage(), 0);
    view.setCurrentPage(9);
    QCOMPARE(pageChanged.count(), 1);
    QCOMPARE(view.currentPage(), 9);
    QVERIFY(view.image() != first);

    // Another file leaves the page count of the last PDF; a new source
    // starts at page 0.
    view.setSource(file("three.txt"));
    QCOMPARE(view.numPages(), 10);
    QCOMPARE(view.currentPage(), 0);
    QCOMPARE(view.pageSize(), QSize(300, 66));
    // A message after a text file keeps that file's height.
    view.setSource(file("notes.TXT"));
    QCOMPARE(view.pageSize(), QSize(300, 66));
}

void TestFileView::lockedAndBroken()
{
    // Poppler itself fails on a locked document's pages.
    std::unique_ptr<Poppler::Document> raw(Poppler::Document::load(file("locked.pdf")));
    QVERIFY(raw && raw->isLocked());

    QMLFileView view;
    view.setWidth(500);
    view.setSource(file("locked.pdf"));
    QCOMPARE(view.text(), QStringLiteral("Document is password protected."));
    QCOMPARE(view.numPages(), 0);
    QVERIFY(view.image().isNull());
    // Paging, zoom and reloading a locked document still produce no image; the layout stays one
    // message line, 500 x 22.
    view.setCurrentPage(1);
    view.setZoom(2.0);
    view.loadPage();
    QVERIFY(view.image().isNull());
    QCOMPARE(view.pageSize(), QSize(500, 22));

    view.setSource(file("truncated.pdf"));
    QCOMPARE(view.text(), QStringLiteral("Invalid Document."));
    QVERIFY(view.image().isNull());
}

void TestFileView::missingFile()
{
    // Clearing first makes the single expected row the only one.
    TableMessages::clearSystemMessages();
    QMLFileView view;
    view.setWidth(200);
    view.setSource(file("three.txt"));
    const QString missing = file("gone.pdf");
    view.setSource(missing);
    // Passes on the exact line with its two spaces, or on any line carrying the "Not found file:"
    // text.
    QVERIFY(g_log.contains(QStringLiteral("PDF: Not found file:  ") + missing)
            || !g_log.filter(QStringLiteral("PDF: Not found file:")).isEmpty());
    // The earlier content is dropped.
    QVERIFY(view.text().isNull());
    const QVariantList rows = DatabaseBase::genericGetMapList(
        QStringLiteral("SELECT name, type, msg FROM systemMessages ORDER BY id")).toList();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toList(), (QVariantList{"Wrenchdeck", "Error", "PDF File not found [" + missing + "]"}));
}

void TestFileView::renderResolution()
{
    QMLFileView view;
    // Under Xvfb at -dpi 96 a 1024 x 768 screen reports whole 95 and 96
    // dots per inch (its size in millimetres is rounded).
    QCOMPARE(view.dpiX(), 95);
    QCOMPARE(view.dpiY(), 96);
    // The width is set wider than the page so the rendered size comes from dpi and zoom alone.
    view.setWidth(5000); // wider than the page: no scaling
    view.setSource(file("Manual.PDF"));
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(file("Manual.PDF")));
    std::unique_ptr<Poppler::Page> page(doc->page(0));
    // The render resolution is twice the screen dpi times zoom: 2 x 95 = 190 and 2 x 96 = 192 at
    // zoom 1, and 285 x 288 at zoom 1.5.
    QCOMPARE(view.pageSize(), page->renderToImage(190, 192).size());
    QSignalSpy zoomed(&view, &QMLFileView::zoomChanged);
    view.setZoom(1.5);
    // Setting the same zoom again emits no zoomChanged.
    view.setZoom(1.5);
    QCOMPARE(zoomed.count(), 1);
    QCOMPARE(view.pageSize(), page->renderToImage(285, 288).size());
}

int main(int argc, char** argv)
{
    // The Xvfb is started before QGuiApplication so the application connects to this server and
    // its 96 dpi.
    OwnXvfb xvfb("1024x768x24", 96);
    if (!xvfb.isValid()) {
        fprintf(stderr, "the test's own Xvfb did not start\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestFileView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlfileview.moc"
