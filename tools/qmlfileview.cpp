/*
 * Displays a text file or one page of a PDF inside a QML item. setSource() calls loadFile(), which
 * reads a .txt file whole into m_text or opens the PDF with poppler, and then calls loadPage().
 * Changes of currentPage or zoom call loadPage() again through signal connections. loadPage()
 * renders the page into m_image and sets the item's height to the content; paint() draws the image
 * or, when there is none, the text.
 */
#include "qmlfileview.h"

#include "clock.h"
#include "systemmessage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QTextStream>

#include <poppler-qt5.h>

namespace {
// Height of one line of text.
constexpr int kLineHeight = 22;
} // namespace

QMLFileView::QMLFileView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Without a primary screen the 96 dpi defaults stay.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_dpiX = int(screen->physicalDotsPerInchX());
        m_dpiY = int(screen->physicalDotsPerInchY());
    }
    // The setters emit only on a real change, so each change renders once.
    connect(this, &QMLFileView::currentPageChanged, this, &QMLFileView::loadPage);
    connect(this, &QMLFileView::zoomChanged, this, &QMLFileView::loadPage);
    setFlag(ItemHasContents, true);
}

QMLFileView::~QMLFileView()
{
    delete m_document;
}

void QMLFileView::setSource(const QString& path)
{
    if (path.isEmpty() || path == m_source) {
        qDebug().noquote() << "PDF: Please enter valid url. Your url: " << path;
        return;
    }
    m_source = path;
    m_currentPage = 0;
    loadFile();
    emit sourceChanged();
}

void QMLFileView::setCurrentPage(int page)
{
    // Pages outside 0 to numPages-1 are ignored; before any PDF has been loaded numPages is 0, so
    // every page is refused.
    if (page < 0 || page >= m_numPages || page == m_currentPage)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}

void QMLFileView::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged();
}

void QMLFileView::saveToFile(const QUrl& path)
{
    m_image.save(path.toString(), "JPEG");
}

void QMLFileView::loadFile()
{
    qDebug() << "PDF: loading file...";
    // Everything from the previous source is dropped first, so neither its page nor its text can
    // show for the new one.
    delete m_document;
    m_document = nullptr;
    m_text = QString();
    m_image = QImage();

    const QFileInfo info(m_source);
    // A missing file is written to the shared system message log under that log's mutex. This path
    // returns before loadPage().
    if (!info.exists()) {
        qDebug().noquote() << "PDF: Not found file: " << m_source;
        SystemMessage::Message message;
        message.service = SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName());
        message.type = SystemMessage::TypeError;
        message.text = QStringLiteral("PDF File not found [%1]").arg(m_source);
        message.time = Clock::now();
        QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
        SystemMessage::Status::log(message);
        return;
    }

    // The txt test is case-sensitive and the pdf test is not. completeSuffix takes everything
    // after the first dot, so "manual.v2.pdf" reports an unsupported format.
    if (info.suffix() == QLatin1String("txt")) {
        m_lineCount = 0;
        QFile file(m_source);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            m_text = QStringLiteral("Can't open file");
        } else {
            QTextStream in(&file);
            in.setCodec("UTF-8");
            m_text = QStringLiteral("");
            // Each line is stored with a trailing newline and counted, and the count sets the
            // item's height: 10 lines give 220 pixels.
            while (!in.atEnd()) {
                m_text += in.readLine() + QLatin1Char('\n');
                ++m_lineCount;
            }
            file.close();
        }
    } else if (info.completeSuffix().toLower() != QLatin1String("pdf")) {
        m_text = QStringLiteral("File format not supported.");
    } else {
        m_document = Poppler::Document::load(m_source);
        if (!m_document) {
            m_text = QStringLiteral("Invalid Document.");
        } else if (m_document->isLocked()) {
            // Poppler must not be asked for pages of a locked document.
            m_text = QStringLiteral("Document is password protected.");
        } else {
            m_document->setRenderHint(Poppler::Document::Antialiasing, true);
            m_document->setRenderHint(Poppler::Document::TextAntialiasing, true);
            // Only an unlocked document sets the page count that setCurrentPage() checks against.
            m_numPages = m_document->numPages();
        }
    }
    loadPage();
}

void QMLFileView::loadPage()
{
    if (m_document && !m_document->isLocked()) {
        qDebug() << "start";
        if (Poppler::Page* page = m_document->page(m_currentPage)) {
            // Rendered at twice the physical dpi times the zoom: 96 dpi at zoom 1.5 renders at 288
            // dpi.
            m_image = page->renderToImage(int(2 * m_dpiX * m_zoom), int(2 * m_dpiY * m_zoom));
            delete page;
        }
        qDebug() << "stop";
    }

    if (m_image.isNull()) {
        // A message alone counts no lines; it still gets one line's height.
        int height = kLineHeight * m_lineCount;
        if (!m_text.isNull())
            height = qMax(height, kLineHeight);
        m_pageSize = QSize(int(width()), height);
        emit enablePreviousButton(false);
        emit enableNextButton(false);
    } else {
        // The box is the item's width by the image's own height, with the aspect ratio kept, so
        // the image is only ever narrowed. 1700×2200 at width 850 gives 850×1100; 800×1000 at
        // width 1000 stays 800×1000. A width of 0 skips scaling.
        if (int(width()) > 0)
            m_image = m_image.scaled(int(width()), m_image.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_pageSize = m_image.size();
    }
    // The item's height follows the content: the image's height, or the text's line height.
    setHeight(m_pageSize.height());
    update();
}

void QMLFileView::paint(QPainter* painter)
{
    // Nothing outside the content size is painted, and the image is stretched into that clip
    // rectangle.
    painter->setClipRect(QRect(QPoint(0, 0), m_pageSize));
    const QRect area = painter->clipBoundingRect().toRect();
    if (!m_image.isNull()) {
        painter->drawImage(area, m_image);
    } else if (!m_text.isNull()) {
        QRect textArea = area;
        // The text starts 10 pixels in from the left and top.
        textArea.setLeft(10);
        textArea.setTop(10);
        painter->drawText(textArea, Qt::AlignLeft | Qt::TextWordWrap, m_text);
    }
}
