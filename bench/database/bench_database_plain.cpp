// Plain unencrypted SQLite baseline for bench_database: the same figures with
// the same 500 ms retry on a locked database, through the C API.
#include "bench_common.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds from t to now, as a double, on the steady clock.
double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Prepares and steps sql to its end, discarding rows. A non-empty bindText goes to parameter 1 and
// a non-negative bindInt to parameter 2. On BUSY or LOCKED, the whole statement is prepared again
// after 500 ms, without limit. Any other failure returns false.
bool run(sqlite3* db, const char* sql, const std::string& bindText = std::string(), long long bindInt = -1)
{
    for (;;) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            if (!bindText.empty())
                sqlite3_bind_text(st, 1, bindText.c_str(), -1, SQLITE_TRANSIENT);
            if (bindInt >= 0)
                sqlite3_bind_int64(st, 2, bindInt);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
            // A step that ended in BUSY falls through to the retry below, after the statement was
            // finalized.
            if (rc == SQLITE_DONE)
                return true;
        }
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Same scheme as the encrypted benchmark: per-read milliseconds with an untimed 5 ms pause between
// reads.
std::vector<double> readLatencies(sqlite3* db, int seconds)
{
    std::vector<double> ms;
    auto start = Clock::now();
    while (msSince(start) < seconds * 1000.0) {
        auto t = Clock::now();
        run(db, "SELECT value FROM dictionary WHERE name = ?", "rebootHour");
        ms.push_back(msSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string file = std::string(argv[1]) + "/plain.db";
    // Removes the file left by a previous run so the tables are created fresh.
    std::remove(file.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    run(db, "CREATE TABLE dictionary (id INTEGER PRIMARY KEY, name TEXT, value TEXT)");
    run(db, "CREATE TABLE stats (id INTEGER PRIMARY KEY, time TEXT, value INTEGER, iot_synced INTEGER)");
    run(db, "INSERT INTO dictionary VALUES(null, 'rebootHour', '2')");

    std::vector<double> opens;
    // Each pass opens a new connection and reads once, then closes it. With no key to derive, this
    // is the baseline for the encrypted open_key.
    for (int i = 0; i < 20; ++i) {
        auto t = Clock::now();
        sqlite3* d = nullptr;
        sqlite3_open(file.c_str(), &d);
        run(d, "SELECT count(*) FROM dictionary");
        opens.push_back(msSince(t));
        sqlite3_close(d);
    }
    report("plain", "open_key", percentile(opens, 0.5), "ms");
    reportLatencies("plain", "read_idle", readLatencies(db, 3));
    for (int rate : {1, 0}) {
        pid_t pid = fork();
        // The child opens its own connection to the file and inserts forever at the given rate;
        // the parent ends it with SIGKILL and reaps it.
        if (pid == 0) {
            sqlite3* w = nullptr;
            sqlite3_open(file.c_str(), &w);
            for (long long n = 0;; ++n) {
                // A fixed time string stands in place of the current time; the row count n goes to
                // parameter 2.
                run(w, "INSERT INTO stats VALUES(null, ?, ?, 0)", "2026-01-01T00:00:00", n);
                if (rate)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / rate));
            }
        }
        // A 300 ms head start for the child before the reads are timed, as in the encrypted run.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reportLatencies("plain", rate ? "read_writer1s" : "read_writerflat", readLatencies(db, 5));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    sqlite3_close(db);
    return 0;
}
