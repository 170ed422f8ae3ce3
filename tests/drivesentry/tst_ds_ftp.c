/* JSON upload to an FTP peer on 127.0.0.1 through curl, started without a
 * shell and with the credentials on its standard input. */
#include "discovery.h"
#include "drivesim.h"
#include "dscapture.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "dstest.h"
#include "report.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

static const char *password = "pa;ss\"w\\rd 'x' $(touch PWNED)";
static pid_t server;
static int port;
static char dir[256];

static void start_server(void)
{
    int out[2];
    char script[512], portline[32] = "";
    ssize_t n = 0;

    snprintf(script, sizeof script, "%s/ds_ftpd.py", getenv("DS_SOURCE_DIR"));
    mkdir("srv", 0755);
    if (pipe(out) != 0)
        exit(2);
    server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl("/usr/bin/python3", "python3", script, "srv", "uploader", password, "logins.txt", (char *)NULL);
        _exit(127);
    }
    close(out[1]);
    /* the port line says the server listens */
    while (n < (ssize_t)sizeof portline - 1) {
        ssize_t r = read(out[0], portline + n, 1);
        if (r <= 0 || portline[n] == '\n')
            break;
        n++;
    }
    close(out[0]);
    port = atoi(portline);
    if (port <= 0) {
        fprintf(stderr, "FTP peer did not start (pyftpdlib missing?)\n");
        exit(77);
    }
}

static void settings(const char *pw, int p)
{
    FILE *f = fopen("Setting.ini", "w");
    fprintf(f, "[FTPSetting]\nEnableFTPConnection=1\nIP=127.0.0.1\nport=%d\nUserName=uploader\nPassword=%s\n", p, pw);
    fclose(f);
}

static int count_lines(const char *file, const char *prefix)
{
    char line[256];
    int n = 0;
    FILE *f = fopen(file, "r");
    if (!f)
        return 0;
    while (fgets(line, sizeof line, f))
        n += strncmp(line, prefix, strlen(prefix)) == 0;
    fclose(f);
    return n;
}

/* The server writes its record of a login after answering it: wait up to 10 s
 * for the count to reach what is expected, then give what is there. */
static int count_lines_reaching(const char *file, const char *prefix, int expected)
{
    int n = 0;
    for (int waited = 0; waited < 10000; waited += 20) {
        n = count_lines(file, prefix);
        if (n >= expected)
            break;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return n;
}

static int files_in(const char *folder)
{
    DIR *d = opendir(folder);
    struct dirent *e;
    int n = 0;
    if (!d)
        return 0;
    while ((e = readdir(d)) != NULL)
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

/* curl wrapper first in PATH: records its arguments, runs the real one */
static void curl_wrapper(void)
{
    FILE *f;
    char path[600];

    mkdir("bin", 0755);
    f = fopen("bin/curl", "w");
    fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done >> %s/curl-args.txt\n"
               "echo run >> %s/curl-runs.txt\nexec /usr/bin/curl \"$@\"\n",
            dir, dir);
    fclose(f);
    chmod("bin/curl", 0755);
    snprintf(path, sizeof path, "%s/bin:%s", dir, getenv("PATH"));
    setenv("PATH", path, 1);
}

static void add(const char *serial)
{
    ds_fixture f;
    ds_sim_drive d;

    ds_sim_reset();
    ds_fx_default(&f);
    f.serial = serial;
    ds_sim_init(&d, "/dev/sda");
    ds_fx_identify(&f, d.identify);
    ds_fx_smart(&f, d.smart);
    d.sectors = f.sectors;
    ds_sim_add(&d);
    FindDevice();
}

int main(void)
{
    size_t len;

    snprintf(dir, sizeof dir, "%s", ds_test_dir());
    ds_drive_use(&ds_sim_ops);
    ds_stamp_renew();
    start_server();
    curl_wrapper();

    /* success: the file arrives, the local copy is gone */
    add("S1");
    settings(password, port);
    CHECK(JsonFileFormat(0));
    ds_capture_begin("out.txt");
    CHECK(FTPTransferFile(0));
    ds_capture_end();
    CHECK_STR(devInfo[0].ftpStatus, "Connected");
    CHECK(access(ds_json_file, F_OK) != 0);
    CHECK_EQ(files_in("srv"), 1);
    CHECK_EQ(count_lines_reaching("logins.txt", "ok uploader", 1), 1);

    /* a wrong password: three logins, Disconnected, no local file */
    unlink("curl-runs.txt");
    settings("wrong", port);
    CHECK(JsonFileFormat(0));
    CHECK(!FTPTransferFile(0));
    CHECK_STR(devInfo[0].ftpStatus, "Disconnected");
    CHECK_EQ(count_lines_reaching("logins.txt", "failed uploader", 3), 3);
    CHECK_EQ(count_lines("curl-runs.txt", "run"), 3);
    CHECK(access(ds_json_file, F_OK) != 0);

    /* a serial with ";", "/" and a quote uploads under a safe name, running nothing */
    add("x;touch PWNED;/\"q");
    settings(password, port);
    CHECK(JsonFileFormat(0));
    CHECK(strstr(ds_json_file, "/x_touch_PWNED___q_") != NULL);
    CHECK(FTPTransferFile(0));
    CHECK_EQ(files_in("srv"), 2);
    CHECK(access("PWNED", F_OK) != 0);
    CHECK(access("srv/PWNED", F_OK) != 0);

    /* the password is in no argument and no output */
    const char *args = ds_slurp("curl-args.txt", &len);
    CHECK(len > 0);
    CHECK(strstr(args, "pa;ss") == NULL && strstr(args, "wrong") == NULL);
    CHECK(strstr(args, "uploader") == NULL);
    CHECK(strstr(ds_slurp("out.txt", &len), "pa;ss") == NULL);

    /* no server: curl's connection failure, three runs */
    kill(server, SIGTERM);
    waitpid(server, NULL, 0);
    unlink("curl-runs.txt");
    CHECK(JsonFileFormat(0));
    CHECK(!FTPTransferFile(0));
    CHECK_EQ(count_lines("curl-runs.txt", "run"), 3);
    CHECK_STR(devInfo[0].ftpStatus, "Disconnected");
    CHECK(access(ds_json_file, F_OK) != 0);

    ds_rm_dir(dir);
    DS_TEST_END();
}
