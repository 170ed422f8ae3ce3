#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QUrl>

namespace Poppler {
class Document;
}

// Shows one page of a PDF manual (through poppler) or a plain text file.
// Only the current page is rendered, at twice the screen's physical
// resolution times the zoom, then scaled once to the item's width. GUI
// thread only; loading and rendering block it.
class QMLFileView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QSize pageSize READ pageSize)
    Q_PROPERTY(int numPages READ numPages)

public:
    explicit QMLFileView(QQuickItem* parent = nullptr);
    ~QMLFileView() override;

    QString source() const { return m_source; }
    int currentPage() const { return m_currentPage; }
    double zoom() const { return m_zoom; }
    QSize pageSize() const { return m_pageSize; }
    int numPages() const { return m_numPages; }

    void setSource(const QString& path);
    void setCurrentPage(int page);
    void setZoom(double zoom);

    Q_INVOKABLE void saveToFile(const QUrl& path);

    void paint(QPainter* painter) override;

    // What is shown: a text file or a message, and the rendered page.
    QString text() const { return m_text; }
    QImage image() const { return m_image; }
    int lineCount() const { return m_lineCount; }
    int dpiX() const { return m_dpiX; }
    int dpiY() const { return m_dpiY; }

public slots:
    void loadPage();

signals:
    void sourceChanged();
    void currentPageChanged();
    void zoomChanged();
    void enableNextButton(bool enable);
    void enablePreviousButton(bool enable);

private:
    void loadFile();

    Poppler::Document* m_document = nullptr;
    QString m_source;
    int m_currentPage = 0;
    int m_numPages = 0;
    double m_zoom = 1.0;
    QSize m_pageSize{-1, -1};
    QImage m_image;
    int m_dpiX = 96;
    int m_dpiY = 96;
    QString m_text;
    int m_lineCount = 0;
};
