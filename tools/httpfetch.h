#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// One HTTP(S) GET on a worker thread of its own (libcurl), so that neither a
// silent nor a hostile server can hold the caller's thread or fill the
// memory. The transfer ends by itself, at `totalLimitMs` in all, after
// `stallLimitMs` without a byte, or once the body would grow past
// `bodyLimit` bytes (then cutShort). finished() comes once, in the thread
// that made the object, when the worker is done. The body is taken as sent
// (no decoding), redirects are not followed, only http and https are used,
// and a TLS peer is verified.
class HttpFetch : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool transferred = false; // the whole reply arrived
        bool cutShort = false;    // stopped at the body limit
        int curlCode = 0;
        long status = 0;          // the HTTP status, 0 when none came
        QString errorText;
        QByteArray body;          // at most bodyLimit bytes
    };

    HttpFetch(const QString& url, int totalLimitMs, int stallLimitMs, qint64 bodyLimit, QObject* parent = nullptr);
    // Stops a transfer still running and waits for its worker.
    ~HttpFetch() override;

    void start();
    bool isFinished() const { return m_finished; }
    const Result& result() const { return m_result; }

    // What the worker and the owner share (libcurl's callbacks included).
    struct Shared;

signals:
    void finished();

private:
    static void run(Shared& shared);

    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    Result m_result;
    bool m_finished = false;
};
