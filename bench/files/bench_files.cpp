// Figures of the file tools, each with a baseline from the same run:
// - FileHelper::copyFile of 1 GiB between two tmpfs folders (/dev/shm):
//   throughput (goal: at least 0.8 times that of a bare read()/write() loop
//   of the same chunk size on the same pair, the same path through user
//   space), progress signals (goal: at most 101) and the longest gap between
//   two turns of a 10 ms timer while it copies (goal: at most 200 ms); cp's
//   throughput (a copy inside the kernel) is printed beside it for scale;
// - one A4 manual page rendered at 2 x dpi by QMLFileView (goal: at most
//   250 ms) against poppler's render alone, and the memory growth over 20
//   page flips (goal: flat, at most 1 MiB, a tenth of one rendered page);
// - a capture of the 1920x1080 screen to PNG by Screenshot (goal: at most
//   500 ms) against the bare grab.
// Each figure and its baseline are measured in turn, three or five times
// over, the copy in rounds (31 unless the first argument says otherwise);
// the table takes the medians. Output lines: "BENCH <stack>.<name>
// <value> <unit> [goal]".
#include "filehelper.h"
#include "pdffixtures.h"
#include "qmlfileview.h"
#include "screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <poppler-qt5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

void report(const char* stack, const char* name, double value, const char* unit, const char* goal = "")
{
    std::printf("BENCH %s.%s %.3f %s %s\n", stack, name, value, unit, goal);
    std::fflush(stdout);
}

// Resident memory of this process in KiB.
long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool writeBig(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, 'b');
    for (qint64 done = 0; done < size; done += block.size()) {
        block[0] = char(done >> 20);
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

// Nanoseconds the calling thread has stood ready to run while others held
// the CPUs (the scheduler's run-queue delay); -1 when it cannot be read.
long long runQueueNs()
{
    std::ifstream in("/proc/thread-self/schedstat");
    long long onCpu = -1, waiting = -1;
    if (!(in >> onCpu >> waiting))
        return -1;
    return waiting;
}

// The time of one copy in this thread: wall-clock seconds, and its own
// seconds, the wall-clock time less the time the thread waited for a CPU.
// A busy host stretches the first at random; the second keeps what the copy
// itself spends, sleeps and waits for the file system included.
class CopyClock
{
public:
    CopyClock()
        : m_queued(runQueueNs())
    {
        m_wall.start();
    }
    void stop()
    {
        wall = m_wall.nsecsElapsed() / 1e9;
        const long long queued = runQueueNs();
        own = m_queued < 0 || queued < 0 ? -1 : wall - (queued - m_queued) / 1e9;
    }
    double wall = -1;
    double own = -1;

private:
    QElapsedTimer m_wall;
    long long m_queued;
};

// Holds the calling thread to one CPU while it lives: the round-th (counted
// round the set) of those the thread may use; the thread gets its set back
// at the end. The two copies of a round run on the same CPU, next to the
// same neighbours, instead of wherever the scheduler put each.
class RoundCpu
{
public:
    explicit RoundCpu(int round)
    {
        if (sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0 || CPU_COUNT(&m_allowed) == 0)
            return;
        int nth = round % CPU_COUNT(&m_allowed);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_allowed) && nth-- == 0) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~RoundCpu()
    {
        if (m_held)
            sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }
    RoundCpu(const RoundCpu&) = delete;
    RoundCpu& operator=(const RoundCpu&) = delete;

private:
    cpu_set_t m_allowed;
    bool m_held = false;
};

struct Copy
{
    bool ok = false;
    double wall = -1;
    double own = -1;
    int progress = 0;
    qint64 longestGapMs = 0;
};

// The floor of the helper's copy: the same path through user space without
// Qt. read() fills one buffer of the helper's chunk size and write() empties
// it, chunk after chunk, so every byte is copied twice, into the buffer and
// out of it, as the helper copies it.
Copy plainCopy(const QString& source, const QString& target)
{
    static std::vector<char> buffer(size_t(FileHelper::copyChunk));
    Copy result;
    CopyClock clock;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t put = 0; ok && put < got;) {
            const ssize_t n = ::write(out, buffer.data() + put, size_t(got - put));
            ok = n > 0;
            put += n;
        }
    }
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (in >= 0)
        ::close(in);
    clock.stop();
    result.ok = ok;
    result.wall = clock.wall;
    result.own = clock.own;
    return result;
}

// The file helper's copy, with its progress signals counted and the event
// loop watched by a 10 ms timer.
Copy helperCopy(const QString& source, const QString& dir)
{
    Copy result;
    FileHelper helper;
    QObject::connect(&helper, &FileHelper::copyProgress, [&](int) { ++result.progress; });
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.longestGapMs = qMax(result.longestGapMs, sinceTick.restart());
    });
    ticker.start();
    sinceTick.start();
    CopyClock clock;
    result.ok = helper.copyFile(source, dir);
    clock.stop();
    result.longestGapMs = qMax(result.longestGapMs, sinceTick.elapsed());
    ticker.stop();
    result.wall = clock.wall;
    result.own = clock.own;
    return result;
}

// cp on the same pair: one copy_file_range() call, the whole copy in the
// kernel and every byte copied once. Wall-clock seconds only (another
// process).
Copy cpCopy(const QString& source, const QString& dir)
{
    Copy result;
    QElapsedTimer clock;
    clock.start();
    result.ok = QProcess::execute(QStringLiteral("/bin/cp"), {source, dir}) == 0;
    result.wall = clock.nsecsElapsed() / 1e9;
    return result;
}

// Rounds of the copy: the helper and its floor in turn, the one that goes
// first changing from round to round; in the first three rounds cp after
// them, for scale; all of a round on one CPU (RoundCpu). The throughput is
// taken on each copy's own time (CopyClock). Each round prints its own
// figures: the table holds the goal against the median of the rounds'
// ratios, each taken between two copies a moment apart, so that a stretch of
// a busy host weighs on one round and not on the verdict. One round before
// them is not printed: it brings the allocator and the tmpfs to their steady
// state.
bool copyFigures(int rounds)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/twbench-files-XXXXXX"));
    const qint64 size = qint64(1) << 30;
    const QString source = dir.path() + QStringLiteral("/src/film.mp4");
    const QString helperDir = dir.path() + QStringLiteral("/helper/");
    const QString plainDir = dir.path() + QStringLiteral("/plain/");
    const QString cpDir = dir.path() + QStringLiteral("/cp/");
    for (const QString& d : {source, helperDir, plainDir, cpDir})
        QDir().mkpath(QFileInfo(d).path());
    if (!writeBig(source, size)) {
        std::printf("copy: the 1 GiB source could not be written\n");
        return false;
    }
    if (runQueueNs() < 0) {
        std::printf("copy: no scheduler counters in /proc/thread-self/schedstat\n");
        return false;
    }
    const QString target = QStringLiteral("film.mp4");
    const double mib = double(size) / (1 << 20);
    for (int round = 0; round <= rounds; ++round) {
        const RoundCpu cpu(round);
        Copy helper, plain;
        if (round % 2) {
            plain = plainCopy(source, plainDir + target);
            QFile::remove(plainDir + target);
            helper = helperCopy(source, helperDir);
            QFile::remove(helperDir + target);
        } else {
            helper = helperCopy(source, helperDir);
            QFile::remove(helperDir + target);
            plain = plainCopy(source, plainDir + target);
            QFile::remove(plainDir + target);
        }
        Copy cp;
        cp.ok = true;
        if (round <= 3) {
            cp = cpCopy(source, cpDir);
            QFile::remove(cpDir + target);
        }
        if (!helper.ok || !plain.ok || !cp.ok || helper.own <= 0 || plain.own <= 0) {
            std::printf("copy: round %d failed:%s%s%s\n", round, helper.ok ? "" : " FileHelper::copyFile",
                        plain.ok ? "" : " read/write", cp.ok ? "" : " cp");
            return false;
        }
        if (round == 0)
            continue;
        std::printf("# copy round %d of %d, %s first: helper %.0f MiB/s, read/write %.0f MiB/s, %.2f x; "
                    "by the wall clock %.0f and %.0f MiB/s, %.2f x\n",
                    round, rounds, round % 2 ? "read/write" : "the helper", mib / helper.own, mib / plain.own,
                    plain.own / helper.own, mib / helper.wall, mib / plain.wall, plain.wall / helper.wall);
        report("files", "copy_1gib_throughput", mib / helper.own, "MiB/s", "goal ratio >= 0.8 x");
        report("files_base", "copy_1gib_throughput", mib / plain.own, "MiB/s");
        if (cp.wall > 0)
            report("cp", "copy_1gib_throughput", mib / cp.wall, "MiB/s",
                   "(cp's copy_file_range in the kernel, one copy of every byte, by the wall clock: for scale)");
        report("files", "copy_1gib_progress_signals", helper.progress, "count", "goal value <= 101 count");
        report("files", "copy_1gib_longest_loop_gap", double(helper.longestGapMs), "ms", "goal value <= 200 ms");
    }
    return true;
}

void pageFigures()
{
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/Manual.PDF");
    if (!PdfFixtures::writePdf(pdf, 10)) {
        std::printf("render: the manual could not be written\n");
        return;
    }
    QMLFileView view;
    view.setWidth(760);
    view.setSource(pdf);
    if (view.numPages() != 10) {
        std::printf("render: the manual did not open\n");
        return;
    }
    // Ten flips (and ten renders) to warm up, then five runs of the time per
    // flip and the memory growth over 20 flips, each against 20 renders.
    int page = 0;
    auto flip = [&] {
        page = (page + 1) % 10;
        view.setCurrentPage(page);
    };
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(pdf));
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    auto renderRaw = [&](int n) {
        std::unique_ptr<Poppler::Page> p(doc->page(n));
        return p->renderToImage(2 * view.dpiX(), 2 * view.dpiY());
    };
    for (int i = 0; i < 10; ++i) {
        flip();
        renderRaw(i % 10);
    }
    const int flips = 20;
    for (int run = 0; run < 5; ++run) {
        const long rssBefore = rssKb();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < flips; ++i)
            flip();
        const double msPerPage = clock.nsecsElapsed() / 1e6 / flips;
        const long growth = rssKb() - rssBefore;

        const long rawBefore = rssKb();
        clock.restart();
        for (int i = 0; i < flips; ++i)
            renderRaw(i % 10);
        const double rawMs = clock.nsecsElapsed() / 1e6 / flips;
        const long rawGrowth = rssKb() - rawBefore;

        report("files", "a4_page_render", msPerPage, "ms", "goal value <= 250 ms");
        report("files_base", "a4_page_render", rawMs, "ms");
        report("files", "page_flips_20_rss_growth", double(growth), "KiB", "goal value <= 1024 KiB");
        report("files_base", "page_flips_20_rss_growth", double(rawGrowth), "KiB");
    }
}

void captureFigures()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->grabWindow(0).isNull()) {
        std::printf("capture: no screen to grab\n");
        return;
    }
    QTemporaryDir dir;
    Screenshot shots(dir.path() + QLatin1Char('/'), QStringLiteral("Tidewell"));
    const QSize size = screen->size();
    std::printf("capture: screen %dx%d\n", size.width(), size.height());
    const int rounds = 2;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i)
            shots.newScreenshot(QStringLiteral("Bench"));
        const double captureMs = clock.nsecsElapsed() / 1e6 / rounds;
        clock.restart();
        for (int i = 0; i < rounds; ++i)
            screen->grabWindow(0);
        const double grabMs = clock.nsecsElapsed() / 1e6 / rounds;
        report("files", "capture_png_1080p", captureMs, "ms", "goal value <= 500 ms");
        report("files_base", "capture_png_1080p", grabMs, "ms");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Argument: rounds of the copy (default 31, at least 3).
    const int copyRounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    std::printf("BASELINE files_base files\n");
    const bool copied = copyFigures(copyRounds);
    pageFigures();
    captureFigures();
    return copied ? 0 : 1;
}
