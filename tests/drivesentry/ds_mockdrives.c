/*
 * ds-mockdrives: emulated SATA drives for a program under test.
 *
 *   ds-mockdrives [--drop-file F] [--attr-file F] --drive sda=fam0 [--drive sdb=unknown ...] -- program [args]
 *
 * Makes the block nodes /dev/sdX in a umockdev test bed, answers the drive
 * ioctls (IDENTIFY, SMART ENABLE, SMART READ DATA, sizes) from the fixture
 * catalogue and runs the program with the umockdev preload. Exits with the
 * program's status once it and every process it left behind ended (the
 * harness adopts them as a child subreaper, so a background checker keeps
 * its drives while it runs). With --drop-file the drives vanish once that
 * file exists. With --attr-file every SMART read takes the lines "ID VALUE" of
 * that file (when it exists) as the raw values of those attributes of every
 * drive, so a test moves the drives' counters between the program's checks.
 */
#include "dsfixture.h"

#include <errno.h>
#include <glib.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

typedef struct mock_drive {
    char name[8];
    ds_fixture fixture;
    unsigned char id[512];
    unsigned char smart[512];
    unsigned long long sectors;
    char syspath[256];
    int present;
} mock_drive;

static UMockdevTestbed *tb;
static mock_drive drives[26];
static int count;
static const char *drop_file;
static const char *attr_file;
static volatile int dropped;

static GMainLoop *loop;
static int child_status = -1;
static GPid child;

static int answer(UMockdevIoctlClient *client, gsize len, gsize at, const unsigned char *data, gsize n)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *err = NULL;
    UMockdevIoctlData *buf = umockdev_ioctl_data_resolve(arg, 0, len, &err);

    if (buf == NULL) {
        g_clear_error(&err);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return 1;
    }
    if (data != NULL)
        umockdev_ioctl_data_update(buf, at, (guint8 *)data, (gint)n);
    umockdev_ioctl_client_complete(client, 0, 0);
    return 1;
}

/* The drive's SMART page with the raw values of the attribute file. */
static const unsigned char *smart_page(mock_drive *d)
{
    static unsigned char page[512];
    ds_fixture f = d->fixture;
    FILE *in = attr_file != NULL ? fopen(attr_file, "r") : NULL;
    unsigned long long raw;
    int id;

    if (in == NULL)
        return d->smart;
    while (fscanf(in, "%d %llu", &id, &raw) == 2)
        for (int i = 0; i < f.attr_count; i++)
            if (f.attrs[i].id == id)
                f.attrs[i].raw = raw;
    fclose(in);
    ds_fx_smart(&f, page);
    return page;
}

static gboolean on_ioctl(UMockdevIoctlBase *base, UMockdevIoctlClient *client, gpointer user)
{
    mock_drive *d = user;
    gulong req = umockdev_ioctl_client_get_request(client);
    unsigned long sectors = (unsigned long)d->sectors;
    unsigned long long bytes = d->sectors * 512ULL;

    (void)base;
    if (!d->present || dropped) {
        umockdev_ioctl_client_complete(client, -1, req == HDIO_GET_IDENTITY ? EIO : ENOTTY);
        return TRUE;
    }
    switch (req) {
    case HDIO_GET_IDENTITY:
        return answer(client, 512, 0, d->id, 512);
    case HDIO_DRIVE_TASK:
        return answer(client, 7, 0, NULL, 0);
    case HDIO_DRIVE_CMD:
        return answer(client, 4 + 512, 4, smart_page(d), 512);
    case BLKGETSIZE:
        return answer(client, sizeof sectors, 0, (unsigned char *)&sectors, sizeof sectors);
    case BLKGETSIZE64:
        return answer(client, sizeof bytes, 0, (unsigned char *)&bytes, sizeof bytes);
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
}

static gboolean check_done(gpointer unused)
{
    int status;
    pid_t pid;

    (void)unused;
    if (drop_file != NULL && !dropped && access(drop_file, F_OK) == 0) {
        char *done = g_strdup_printf("%s.done", drop_file);
        dropped = 1;
        g_file_set_contents(done, "", 0, NULL);
        g_free(done);
    }
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        if (pid == child)
            child_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (pid < 0 && errno == ECHILD) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv)
{
    int i;
    GError *err = NULL;
    char **envp;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        } else if (strcmp(argv[i], "--drop-file") == 0 && i + 1 < argc) {
            drop_file = argv[++i];
        } else if (strcmp(argv[i], "--attr-file") == 0 && i + 1 < argc) {
            attr_file = argv[++i];
        } else if (strcmp(argv[i], "--drive") == 0 && i + 1 < argc) {
            const char *arg = argv[++i];
            const char *eq = strchr(arg, '=');
            ds_fixture f;
            if (eq == NULL || eq - arg > 6 || ds_fx_named(eq + 1, &f) != 0) {
                fprintf(stderr, "ds-mockdrives: bad drive %s\n", arg);
                return 2;
            }
            if (eq - arg != 3 || strncmp(arg, "sd", 2) != 0 || arg[2] < 'a' || arg[2] > 'z') {
                fprintf(stderr, "ds-mockdrives: bad drive %s\n", arg);
                return 2;
            }
            mock_drive *d = &drives[arg[2] - 'a'];
            d->fixture = f;
            ds_fx_identify(&f, d->id);
            ds_fx_smart(&f, d->smart);
            d->sectors = f.sectors;
            d->present = 1;
        } else {
            fprintf(stderr, "usage: ds-mockdrives [--drop-file F] [--attr-file F] --drive sdX=NAME ... -- "
                            "program [args]\n");
            return 2;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "ds-mockdrives: no program given\n");
        return 2;
    }

    tb = umockdev_testbed_new();
    count = 26;
    for (int k = 0; k < count; k++) {
        char *desc;
        snprintf(drives[k].name, sizeof drives[k].name, "sd%c", 'a' + k);
        snprintf(drives[k].syspath, sizeof drives[k].syspath,
                 "/sys/devices/pci0000:00/0000:00:1f.2/ata%d/host%d/target%d:0:0/%d:0:0:0/block/sd%c", k + 1, k, k, k,
                 'a' + k);
        desc = g_strdup_printf("P: %s\n"
                                     "N: %s\n"
                                     "E: DEVNAME=/dev/%s\nE: DEVTYPE=disk\nE: SUBSYSTEM=block\n"
                                     "A: dev=8:%d\nA: size=%llu\n\n",
                                     drives[k].syspath + 4, drives[k].name, drives[k].name, k * 16,
                                     drives[k].sectors);
        char *node = g_strdup_printf("/dev/%s", drives[k].name);
        UMockdevIoctlBase *handler = umockdev_ioctl_base_new();
        if (!umockdev_testbed_add_from_string(tb, desc, &err)) {
            fprintf(stderr, "ds-mockdrives: %s\n", err->message);
            return 2;
        }
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), &drives[k]);
        if (!umockdev_testbed_attach_ioctl(tb, node, handler, &err)) {
            fprintf(stderr, "ds-mockdrives: %s: %s\n", node, err->message);
            return 2;
        }
        g_free(desc);
        g_free(node);
    }

    envp = g_get_environ();
    {
        const char *old = g_environ_getenv(envp, "LD_PRELOAD");
        char *pre = old && *old ? g_strdup_printf("libumockdev-preload.so.0:%s", old)
                                : g_strdup("libumockdev-preload.so.0");
        envp = g_environ_setenv(envp, "LD_PRELOAD", pre, TRUE);
        g_free(pre);
        /* sanitizer builds: the preload comes before their runtime */
        old = g_environ_getenv(envp, "ASAN_OPTIONS");
        pre = g_strdup_printf("%s%sverify_asan_link_order=0", old ? old : "", old && *old ? ":" : "");
        envp = g_environ_setenv(envp, "ASAN_OPTIONS", pre, TRUE);
        g_free(pre);
    }
    loop = g_main_loop_new(NULL, FALSE);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (!g_spawn_async(NULL, argv + i, envp,
                       G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN, NULL, NULL,
                       &child, &err)) {
        fprintf(stderr, "ds-mockdrives: %s\n", err->message);
        return 2;
    }
    g_timeout_add(20, check_done, NULL);
    g_main_loop_run(loop);
    g_strfreev(envp);
    g_object_unref(tb);
    return child_status;
}
