/* bench_ds_run [-r <round>] <times> <input> <output> <command> [args...]:
 * runs the command that many times, one after the other, each with <input>
 * on its standard input and its output (standard output and error) in
 * <output>.<run>, and prints the seconds of one run, the mean over the runs:
 *
 *   <wall-clock seconds> <own seconds>
 *
 * A run's own time is its wall-clock time less the time its process stood
 * ready to run while others held the CPUs (the scheduler's run-queue delay,
 * read from /proc/<pid>/schedstat before the ended process is reaped): what
 * the run spends itself, its waits for the device included, without the
 * stretches a busy host takes from it at random.
 *
 * With -r, the runs are held to one CPU: the round-th (counted round the
 * set) of the CPUs this process may use. A benchmark that gives a test and
 * its floor the same round number has both run on the same CPU, next to
 * the same neighbours, instead of wherever the scheduler put each.
 *
 * Exits non-zero, naming the run, when a run cannot be started, does not
 * exit 0 or the scheduler's counters cannot be read. */
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Nanoseconds the process pid waited on a run queue; -1 when unknown. */
static long long run_delay_ns(pid_t pid)
{
    char path[64];
    long long on_cpu = -1, waiting = -1;
    FILE *f;

    snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
    f = fopen(path, "r");
    if (f == NULL)
        return -1;
    if (fscanf(f, "%lld %lld", &on_cpu, &waiting) != 2)
        waiting = -1;
    fclose(f);
    return waiting;
}

/* The CPU set holding only the round-th of the CPUs this process may use. */
static int one_cpu(int round, cpu_set_t *one)
{
    cpu_set_t allowed;
    int count, seen = 0;

    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || (count = CPU_COUNT(&allowed)) == 0)
        return -1;
    round %= count;
    CPU_ZERO(one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &allowed) && seen++ == round) {
            CPU_SET(cpu, one);
            return 0;
        }
    }
    return -1;
}

int main(int argc, char **argv)
{
    double wall = 0, queued = 0;
    cpu_set_t cpu;
    int pinned = 0, times;

    if (argc > 2 && strcmp(argv[1], "-r") == 0) {
        if (one_cpu(atoi(argv[2]), &cpu) != 0) {
            perror("bench_ds_run: sched_getaffinity");
            return 1;
        }
        pinned = 1;
        argc -= 2;
        argv += 2;
    }
    if (argc < 5 || (times = atoi(argv[1])) < 1) {
        fprintf(stderr, "usage: bench_ds_run [-r <round>] <times> <input> <output> <command> [args...]\n");
        return 2;
    }
    for (int run = 0; run < times; run++) {
        char out[4096];
        siginfo_t info;
        long long delay;
        double t0;
        int status;
        pid_t pid;

        snprintf(out, sizeof out, "%s.%d", argv[3], run);
        t0 = now_s();
        pid = fork();
        if (pid == 0) {
            int in = open(argv[2], O_RDONLY | O_CLOEXEC);
            int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

            if (in < 0 || fd < 0 || dup2(in, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0
                || (pinned && sched_setaffinity(0, sizeof cpu, &cpu) != 0))
                _exit(126);
            execvp(argv[4], argv + 4);
            _exit(127);
        }
        if (pid < 0) {
            perror("bench_ds_run: fork");
            return 1;
        }
        /* ended, not yet reaped: its counters are still there */
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) != 0) {
            perror("bench_ds_run: waitid");
            return 1;
        }
        wall += now_s() - t0;
        delay = run_delay_ns(pid);
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "bench_ds_run: run %d of %s did not exit 0 (see %s)\n", run + 1, argv[4], out);
            return 1;
        }
        if (delay < 0) {
            fprintf(stderr, "bench_ds_run: no scheduler counters in /proc/%d/schedstat\n", (int)pid);
            return 1;
        }
        queued += delay / 1e9;
    }
    printf("%.6f %.6f\n", wall / times, (wall - queued) / times);
    return 0;
}
