/* tapcal-harness: starts a command (normally Tapcal) under the umockdev
 * preload with a simulated controller behind /dev/hidraw0..N, waits for it,
 * writes the simulator's transcript and exits with the command's status.
 *
 *   tapcal-harness [options] -- command [arguments]
 *     --family none|tembra|zyfa   the controller (default zyfa)
 *     --product HEX               its product id (default 0712 / 0003)
 *     --nodes N                   hidraw nodes to make (default 20: a failed
 *                                 open of a missing node costs the preload
 *                                 an entry of its descriptor table)
 *     --identify I=V              identify reply byte I set to V (repeatable)
 *     --refuse                    nodes of mode 000 and the command started
 *                                 without the capabilities that pass over it
 *     --transcript FILE           where the transcript goes at the end
 *     --firmware FILE             where the firmware memory goes at the end:
 *                                 the TEMBRA image (32768 bytes) or the ZYFA
 *                                 pages as committed (262144 bytes)
 *     --fail-set HEX,HEX..       set reports beginning with these bytes fail
 *                                 with EPIPE
 *     --status-sequence S,S,..    calibration states of the next status reads
 *                                 (x: a failed read; the last one repeats)
 *     --record-polls              input-report reads go into the transcript too
 *     --demo                      a finger traces a circle, 20 reports/s
 *                                 (ZYFA or TEMBRA reports)
 *     --sensor C,R                ZYFA sensor streams of C columns and R rows
 *                                 (block 7, full-scale bytes 10 and 4)
 *     --corners                   TEMBRA four-corner streams: a baseline,
 *                                 corners apart from it, and the noise levels
 *                                 5, 6, 9, 7 and 20 counts at codes 40 to 24
 *     --control FIFO              touches on demand: each line "tap X Y N"
 *                                 written to this named pipe queues a touch
 *                                 at (X, Y) in the controller's own units
 *                                 (touch-down, N moves, lift); the lines
 *                                 "unplug", "plug zyfa|tembra [HEX]" (another
 *                                 controller, its block 1 and block 7 fields
 *                                 filled with the byte HEX), "fail-set
 *                                 HEX,HEX.." and "fail-clear" change the
 *                                 controller while the program runs
 */
#include <errno.h>
#include <glib.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <linux/capability.h>
#include <unistd.h>

#include "tapcalsim.h"
#include "tapcalsim_umockdev.h"

#ifndef PRELOAD
#define PRELOAD "libumockdev-preload.so.0"
#endif

static int refuse;
static volatile pid_t child;

/* Ctrl-C or a stop ends the command first: it needs the handler until it ends. */
static void forward(int sig)
{
    if (child > 0)
        kill(child, sig);
}

static void child_setup(gpointer unused)
{
    if (refuse) {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
}

static gpointer demo_thread(gpointer unused)
{
    for (int t = 0;; t++) {
        int down = (t % 60) < 50;
        double a = t * 0.15;
        if (tsim_family() == TSIM_TEMBRA_HID) {
            /* 14-bit coordinates of the hidraw stream */
            uint8_t f[17];
            tsim_frame_tembra_hid(f, down, 8192 + (int)(4500 * cos(a)), 8192 + (int)(4500 * sin(a)));
            tsim_push_input(f, 17);
        } else {
            uint8_t r[64] = {118};
            int x = 16384 + (int)(9000 * cos(a)), y = 16384 + (int)(9000 * sin(a)); /* 0..32767 */
            r[1] = down ? 3 : 2; /* flags: present and down */
            r[2] = 1;
            r[3] = (uint8_t)x;
            r[4] = (uint8_t)(x >> 8);
            r[7] = (uint8_t)y;
            r[8] = (uint8_t)(y >> 8);
            r[61] = 1;
            r[62] = (uint8_t)t;
            r[63] = (uint8_t)(t >> 8);
            tsim_push_input(r, 64);
        }
        g_usleep(50000);
    }
    return NULL;
}

/* One touch as the plugged controller reports it: down, n moves, lift. */
static void push_tap(int x, int y, int moves)
{
    for (int k = 0; k < moves + 2; k++) {
        int down = k <= moves;
        if (tsim_family() == TSIM_TEMBRA_HID) {
            uint8_t f[17];
            tsim_frame_tembra_hid(f, down, x, y);
            tsim_push_input(f, 17);
        } else {
            uint8_t r[64] = {118};
            r[1] = down ? 3 : 2;
            r[2] = 1;
            r[3] = (uint8_t)x;
            r[4] = (uint8_t)(x >> 8);
            r[7] = (uint8_t)y;
            r[8] = (uint8_t)(y >> 8);
            r[61] = 1;
            tsim_push_input(r, 64);
        }
    }
}

static gpointer control_thread(gpointer path)
{
    /* Opened for writing too, the pipe never reaches its end between two
     * writers, and no line is lost while it would be opened anew. */
    FILE *f = fopen(path, "r+");
    if (!f)
        return NULL;
    char line[128], word[16];
    int x, y, n;
    unsigned fill;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "tap %d %d %d", &x, &y, &n) == 3 && n >= 0 && n < 1000) {
            push_tap(x, y, n);
        } else if (strncmp(line, "unplug", 6) == 0) {
            tsim_unplug();
        } else if ((n = sscanf(line, "plug %15s %x", word, &fill)) >= 1) {
            int zyfa = strcmp(word, "tembra") != 0;
            tsim_reset();
            tsim_plug(zyfa ? TSIM_ZYFA : TSIM_TEMBRA_HID, zyfa ? 0x0712 : 0x0003);
            tsim_set_freq_register(0x28);
            if (n == 2) {
                memset(tsim_zyfa_block(1), (int)fill, 64);
                memset(tsim_page(23), (int)fill, 256);
            }
        } else if (strncmp(line, "fail-set ", 9) == 0) {
            uint8_t prefix[8];
            char **parts = g_strsplit(g_strstrip(line + 9), ",", 8);
            for (n = 0; parts[n] && n < 8; n++)
                prefix[n] = (uint8_t)strtol(parts[n], NULL, 16);
            g_strfreev(parts);
            tsim_fail_matching(prefix, n, EIO, -1);
        } else if (strncmp(line, "fail-clear", 10) == 0) {
            uint8_t none[1] = {0};
            tsim_fail_matching(none, 0, 0, 0);
        }
    }
    fclose(f);
    return NULL;
}

int main(int argc, char **argv)
{
    int record_polls = 0, family = TSIM_ZYFA, product = -1, nodes = 20, demo = 0, i;
    const char *transcript = NULL, *firmware = NULL, *control = NULL;
    int idents[64][2], nident = 0, nfail = 0;
    uint8_t fail[8];
    int seq[64], nseq = 0;
    int sensor_cols = 0, sensor_rows = 0, corners = 0;
    for (i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--")) {
            i++;
            break;
        } else if (!strcmp(argv[i], "--family") && i + 1 < argc) {
            const char *f = argv[++i];
            family = !strcmp(f, "none") ? TSIM_NONE : !strcmp(f, "tembra") ? TSIM_TEMBRA_HID : TSIM_ZYFA;
        } else if (!strcmp(argv[i], "--product") && i + 1 < argc) {
            product = (int)strtol(argv[++i], NULL, 16);
        } else if (!strcmp(argv[i], "--nodes") && i + 1 < argc) {
            nodes = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--identify") && i + 1 < argc && nident < 64) {
            if (sscanf(argv[++i], "%d=%d", &idents[nident][0], &idents[nident][1]) == 2)
                nident++;
        } else if (!strcmp(argv[i], "--refuse")) {
            refuse = 1;
        } else if (!strcmp(argv[i], "--transcript") && i + 1 < argc) {
            transcript = argv[++i];
        } else if (!strcmp(argv[i], "--firmware") && i + 1 < argc) {
            firmware = argv[++i];
        } else if (!strcmp(argv[i], "--fail-set") && i + 1 < argc) {
            char **parts = g_strsplit(argv[++i], ",", 8);
            for (nfail = 0; parts[nfail] && nfail < 8; nfail++)
                fail[nfail] = (uint8_t)strtol(parts[nfail], NULL, 16);
            g_strfreev(parts);
        } else if (!strcmp(argv[i], "--status-sequence") && i + 1 < argc) {
            char **parts = g_strsplit(argv[++i], ",", 64);
            for (nseq = 0; parts[nseq] && nseq < 64; nseq++)
                seq[nseq] = parts[nseq][0] == 'x' ? -1 : atoi(parts[nseq]);
            g_strfreev(parts);
        } else if (!strcmp(argv[i], "--record-polls")) {
            record_polls = 1;
        } else if (!strcmp(argv[i], "--demo")) {
            demo = 1;
        } else if (!strcmp(argv[i], "--sensor") && i + 1 < argc) {
            if (sscanf(argv[++i], "%d,%d", &sensor_cols, &sensor_rows) != 2)
                sensor_cols = sensor_rows = 0;
        } else if (!strcmp(argv[i], "--corners")) {
            corners = 1;
        } else if (!strcmp(argv[i], "--control") && i + 1 < argc) {
            control = argv[++i];
        } else {
            fprintf(stderr, "tapcal-harness: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: tapcal-harness [options] -- command [arguments]\n");
        return 2;
    }
    tsim_reset();
    if (family != TSIM_NONE)
        tsim_plug(family, (uint16_t)(product >= 0 ? product : family == TSIM_ZYFA ? 0x0712 : 0x0003));
    for (int k = 0; k < nident; k++)
        tsim_set_identify(idents[k][0], (uint8_t)idents[k][1]);
    tsim_record_polls(record_polls);
    if (nseq)
        tsim_status_sequence(seq, nseq);
    if (nfail)
        tsim_fail_matching(fail, nfail, EPIPE, -1);
    if (!tsim_umockdev_setup(nodes))
        return 2;
    if (refuse)
        tsim_umockdev_chmod_nodes(0);
    if (demo)
        g_thread_new("demo", demo_thread, NULL);
    if (control)
        g_thread_new("control", control_thread, (gpointer)control);
    if (sensor_cols || sensor_rows) {
        tsim_sensor_geometry(sensor_cols, sensor_rows, 10, 4);
        tsim_sensor_stream(1, 40);
    }
    if (corners) {
        static const int32_t base[8] = {300000, 400000, 0, 100000, -200000, 0, 50000, 50000};
        static const int32_t off[8] = {0, 0, 0, 40000, -30000, 0, 0, 0}; /* below the noise */
        static const int levels[5] = {50000, 60000, 90000, 70000, 200000};
        tsim_corner_baseline(base);
        tsim_corner_offset(off);
        for (int k = 0; k < 5; k++)
            tsim_corner_noise(40 - 4 * k, levels[k]);
        tsim_set_freq_register(0x28);
        tsim_corner_stream(1);
    }

    gchar **env = g_get_environ();
    const char *old = g_environ_getenv(env, "LD_PRELOAD");
    gchar *preload = old && *old ? g_strdup_printf("%s:%s", PRELOAD, old) : g_strdup(PRELOAD);
    env = g_environ_setenv(env, "LD_PRELOAD", preload, TRUE);
    env = g_environ_setenv(env, "UMOCKDEV_DIR", tsim_umockdev_root(), TRUE);
    GPid pid;
    GError *error = NULL;
    if (!g_spawn_async(NULL, argv + i, env, G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN,
                       child_setup, NULL, &pid, &error)) {
        fprintf(stderr, "tapcal-harness: %s\n", error->message);
        return 2;
    }
    child = pid;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = forward;
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    if (transcript)
        tsim_transcript_write(transcript);
    if (firmware) {
        int tembra = family != TSIM_ZYFA;
        FILE *f = fopen(firmware, "wb");
        if (!f || fwrite(tembra ? tsim_fw_tembra() : tsim_fw_zyfa(), 1, tembra ? 32768 : 262144, f) == 0)
            fprintf(stderr, "tapcal-harness: %s not written\n", firmware);
        if (f)
            fclose(f);
    }
    tsim_umockdev_teardown();
    g_strfreev(env);
    g_free(preload);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
