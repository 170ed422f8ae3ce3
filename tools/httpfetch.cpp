#include "httpfetch.h"

#include <QElapsedTimer>
#include <QThread>

#include <curl/curl.h>

#include <mutex>

struct HttpFetch::Shared
{
    QByteArray url;
    int totalLimitMs = 0;
    int stallLimitMs = 0;
    qint64 bodyLimit = 0;
    std::atomic<bool> cancelled{false};
    // The worker's own while it runs; read by the owner once it has ended.
    Result result;
    QElapsedTimer sinceProgress;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
};

namespace {

// The body up to the limit; a byte more ends the transfer (CURLE_WRITE_ERROR).
size_t takeBody(char* data, size_t size, size_t count, void* user)
{
    auto* shared = static_cast<HttpFetch::Shared*>(user);
    const qint64 bytes = qint64(size * count);
    if (shared->result.body.size() + bytes > shared->bodyLimit) {
        shared->result.cutShort = true;
        return 0;
    }
    shared->result.body.append(data, int(bytes));
    return size * count;
}

// Called about once a second and at every transfer: non-zero ends it.
int watchProgress(void* user, curl_off_t downTotal, curl_off_t down, curl_off_t upTotal, curl_off_t up)
{
    Q_UNUSED(downTotal)
    Q_UNUSED(upTotal)
    auto* shared = static_cast<HttpFetch::Shared*>(user);
    if (shared->cancelled)
        return 1;
    if (down != shared->lastDown || up != shared->lastUp) {
        shared->lastDown = down;
        shared->lastUp = up;
        shared->sinceProgress.restart();
        return 0;
    }
    if (shared->sinceProgress.elapsed() >= shared->stallLimitMs) {
        shared->result.errorText =
            QStringLiteral("No progress within %1 ms").arg(shared->stallLimitMs);
        return 1;
    }
    return 0;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs the transfer to its end. The progress callback sees a stall only
// when libcurl calls it (about once a second while nothing comes), so the
// waits here are bounded by what is left of the stall limit: a silent peer
// ends the transfer at the limit, not up to a second later.
CURLcode perform(CURL* curl, HttpFetch::Shared& shared)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_OK;
    bool ended = false;
    while (!ended) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                code = message->data.result;
                ended = true;
            }
        }
        if (ended || running == 0)
            break;
        if (shared.cancelled) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const qint64 stalled = shared.sinceProgress.elapsed();
        if (stalled >= shared.stallLimitMs) {
            shared.result.errorText = QStringLiteral("No progress within %1 ms").arg(shared.stallLimitMs);
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const int wait = int(qBound<qint64>(1, shared.stallLimitMs - stalled, 200));
        if (curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
}

} // namespace

HttpFetch::HttpFetch(const QString& url, int totalLimitMs, int stallLimitMs, qint64 bodyLimit, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->url = url.toUtf8();
    m_shared->totalLimitMs = totalLimitMs;
    m_shared->stallLimitMs = stallLimitMs;
    m_shared->bodyLimit = bodyLimit;
}

HttpFetch::~HttpFetch()
{
    if (m_thread) {
        m_shared->cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
}

void HttpFetch::start()
{
    if (m_thread)
        return;
    initCurlOnce();
    std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([shared] { run(*shared); });
    // finished() of the thread comes to this object's thread once the worker
    // has returned: the result is then the owner's to read.
    connect(m_thread, &QThread::finished, this, [this] {
        m_result = m_shared->result;
        m_finished = true;
        emit finished();
    });
    m_thread->start();
}

void HttpFetch::run(Shared& shared)
{
    Result& result = shared.result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorText = QStringLiteral("No transfer handle");
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, shared.url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(shared.totalLimitMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &shared);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &shared);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    shared.sinceProgress.start();
    const CURLcode code = perform(curl, shared);
    result.curlCode = int(code);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    result.transferred = code == CURLE_OK;
    if (result.cutShort)
        result.errorText = QStringLiteral("Reply larger than %1 bytes").arg(shared.bodyLimit);
    else if (code != CURLE_OK && result.errorText.isEmpty())
        result.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    curl_easy_cleanup(curl);
}
