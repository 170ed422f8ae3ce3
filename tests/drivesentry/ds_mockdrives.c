/*
 * ds-mockdrives: emulated SATA drives for a program under test.
 *
 *   ds-mockdrives [--stay-file F] --drive sda=fam0 [--drive sdb=unknown ...] -- program [args]
 *
 * Makes the block nodes /dev/sdX in a umockdev test bed, answers the drive
 * ioctls (IDENTIFY, SMART ENABLE, SMART READ DATA, sizes) from the fixture
 * catalogue and runs the program with the umockdev preload. Exits with the
 * program's status once it ended (with --stay-file: once that file exists
 * too, so that background processes the program left keep their drives).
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
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

typedef struct mock_drive {
    char name[8];
    unsigned char id[512];
    unsigned char smart[512];
    unsigned long long sectors;
} mock_drive;

static GMainLoop *loop;
static int child_status = -1;
static const char *stay_file;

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

static gboolean on_ioctl(UMockdevIoctlBase *base, UMockdevIoctlClient *client, gpointer user)
{
    mock_drive *d = user;
    gulong req = umockdev_ioctl_client_get_request(client);
    unsigned long sectors = (unsigned long)d->sectors;
    unsigned long long bytes = d->sectors * 512ULL;

    (void)base;
    switch (req) {
    case HDIO_GET_IDENTITY:
        return answer(client, 512, 0, d->id, 512);
    case HDIO_DRIVE_TASK:
        return answer(client, 7, 0, NULL, 0);
    case HDIO_DRIVE_CMD:
        return answer(client, 4 + 512, 4, d->smart, 512);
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
    (void)unused;
    if (child_status >= 0 && (stay_file == NULL || access(stay_file, F_OK) == 0)) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

static void on_child(GPid pid, gint status, gpointer unused)
{
    (void)unused;
    g_spawn_close_pid(pid);
    child_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    check_done(NULL);
}

int main(int argc, char **argv)
{
    static mock_drive drives[26];
    int count = 0, i;
    UMockdevTestbed *tb;
    GError *err = NULL;
    GPid pid;
    char **envp;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        } else if (strcmp(argv[i], "--stay-file") == 0 && i + 1 < argc) {
            stay_file = argv[++i];
        } else if (strcmp(argv[i], "--drive") == 0 && i + 1 < argc && count < 26) {
            const char *spec = argv[++i];
            const char *eq = strchr(spec, '=');
            ds_fixture f;
            if (eq == NULL || eq - spec > 6 || ds_fx_named(eq + 1, &f) != 0) {
                fprintf(stderr, "ds-mockdrives: bad drive %s\n", spec);
                return 2;
            }
            memcpy(drives[count].name, spec, (size_t)(eq - spec));
            ds_fx_identify(&f, drives[count].id);
            ds_fx_smart(&f, drives[count].smart);
            drives[count].sectors = f.sectors;
            count++;
        } else {
            fprintf(stderr, "usage: ds-mockdrives [--stay-file F] --drive sdX=NAME ... -- program [args]\n");
            return 2;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "ds-mockdrives: no program given\n");
        return 2;
    }

    tb = umockdev_testbed_new();
    for (int k = 0; k < count; k++) {
        char *desc = g_strdup_printf("P: /devices/pci0000:00/0000:00:1f.2/ata%d/host%d/target%d:0:0/%d:0:0:0/block/%s\n"
                                     "N: %s\n"
                                     "E: DEVNAME=/dev/%s\nE: DEVTYPE=disk\nE: SUBSYSTEM=block\n"
                                     "A: dev=8:%d\nA: size=%llu\n\n",
                                     k + 1, k, k, k, drives[k].name, drives[k].name, drives[k].name, k * 16,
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
    }
    loop = g_main_loop_new(NULL, FALSE);
    if (!g_spawn_async(NULL, argv + i, envp,
                       G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN, NULL, NULL,
                       &pid, &err)) {
        fprintf(stderr, "ds-mockdrives: %s\n", err->message);
        return 2;
    }
    g_child_watch_add(pid, on_child, NULL);
    if (stay_file != NULL)
        g_timeout_add(50, check_done, NULL);
    g_main_loop_run(loop);
    g_strfreev(envp);
    g_object_unref(tb);
    return child_status;
}
