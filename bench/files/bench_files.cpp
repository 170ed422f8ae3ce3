// Figures of the file tools, each with a baseline from the same run:
// - FileHelper::copyFile of 1 GiB between two tmpfs folders (/dev/shm):
//   throughput (goal: at least 0.8 times cp's on the same pair), progress
//   signals (goal: at most 101) and the longest gap between two turns of a
//   10 ms timer while it copies (goal: at most 200 ms);
// - one A4 manual page rendered at 2 x dpi by QMLFileView (goal: at most
//   250 ms) against poppler's render alone, and the memory growth over 20
//   page flips (goal: flat, at most 1 MiB, a tenth of one rendered page);
// - a capture of the 1920x1080 screen to PNG by Screenshot (goal: at most
//   500 ms) against the bare grab.
// Each figure and its baseline are measured in turn, three or five times
// over (the table takes the medians). Output lines: "BENCH <stack>.<name>
// <value> <unit> [goal]".
#include "filehelper.h"
#include "pdffixtures.h"
#include "qmlfileview.h"
#include "screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <poppler-qt5.h>

#include <cstdio>
#include <memory>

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

// One copy of the source into dir by cp, then one by the file helper.
void copyRun(const QString& source, const QString& dir, qint64 size)
{
    // cp on the same pair of tmpfs folders.
    QElapsedTimer clock;
    clock.start();
    const int cp = QProcess::execute(QStringLiteral("/bin/cp"), {source, dir + QStringLiteral("/cp/")});
    const double cpSeconds = clock.nsecsElapsed() / 1e9;
    QFile::remove(dir + QStringLiteral("/cp/film.mp4"));
    if (cp != 0)
        std::printf("copy: cp failed\n");

    FileHelper helper;
    int progress = 0;
    QObject::connect(&helper, &FileHelper::copyProgress, [&](int) { ++progress; });
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = qMax(longestGapMs, sinceTick.restart());
    });
    ticker.start();
    sinceTick.start();
    clock.restart();
    const bool ok = helper.copyFile(source, dir + QStringLiteral("/helper/"));
    const double helperSeconds = clock.nsecsElapsed() / 1e9;
    longestGapMs = qMax(longestGapMs, sinceTick.elapsed());
    ticker.stop();
    QFile::remove(dir + QStringLiteral("/helper/film.mp4"));
    if (!ok)
        std::printf("copy: FileHelper::copyFile failed\n");

    const double mib = double(size) / (1 << 20);
    report("files", "copy_1gib_throughput", mib / helperSeconds, "MiB/s", "goal ratio >= 0.8 x");
    report("files_base", "copy_1gib_throughput", mib / cpSeconds, "MiB/s");
    report("files", "copy_1gib_progress_signals", progress, "count", "goal value <= 101 count");
    report("files", "copy_1gib_longest_loop_gap", double(longestGapMs), "ms", "goal value <= 200 ms");
}

void copyFigures()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/twbench-files-XXXXXX"));
    const qint64 size = qint64(1) << 30;
    const QString source = dir.path() + QStringLiteral("/src/film.mp4");
    QDir().mkpath(dir.path() + QStringLiteral("/src"));
    QDir().mkpath(dir.path() + QStringLiteral("/helper"));
    QDir().mkpath(dir.path() + QStringLiteral("/cp"));
    if (!writeBig(source, size)) {
        std::printf("copy: the 1 GiB source could not be written\n");
        return;
    }

    for (int run = 0; run < 3; ++run)
        copyRun(source, dir.path(), size);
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
    std::printf("BASELINE files_base files\n");
    copyFigures();
    pageFigures();
    captureFigures();
    return 0;
}
