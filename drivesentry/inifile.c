/*
 * Reads and rewrites a key=value text with [section] headers, held whole in an ini_doc buffer.
 * load_ini_file fills the buffer, parse_file finds a section's body and a key's value as offsets,
 * the typed reads parse those bytes, and doc_write splices in a new text and copies it back.
 * ini_doc_save replaces the file through a temporary name and rename. The refused, unreadable,
 * failed and dirty flags carry load and write outcomes to later calls: a refused document reads as
 * empty and takes no writes. A changing caller takes ini_lock, then loads, writes, saves and calls
 * ini_unlock.
 */
#include "inifile.h"

#include "dsfile.h"

#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Count of successful renames by ini_doc_save in this process. */
unsigned long ini_replacements;

/* Both bytes end a line, so CR LF text parses as a line followed by an empty one. */
int newline(char c)
{
    return c == '\n' || c == '\r';
}

int end_of_string(char c)
{
    return c == '\0';
}

int left_barce(char c)
{
    return c == '[';
}

int isright_brace(char c)
{
    return c == ']';
}

/* Returns 1 with the text, 0 for a missing file (empty text), -1 for a name that is a link, not a
   regular file, has a second name or holds INI_MAX_FILE_SIZE bytes or more, and -2 for other open
   or read errors. buf must hold INI_MAX_FILE_SIZE bytes. */
int load_ini_file(const char *file, char *buf, int *file_size)
{
    size_t n = 0;
    int fd;

    assert(file != NULL);
    assert(buf != NULL);
    assert(file_size != NULL);
    *file_size = 0;
    buf[0] = '\0';
    /* the file may lie in a folder a user owns: a link is not followed, a
     * second name of a file is not read */
    fd = ds_open_regular(file, O_RDONLY | O_NOFOLLOW, 0, NULL);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        return errno == EINVAL || errno == ELOOP || errno == EMLINK ? -1 : -2;
    }
    /* read to the real end of the file: every byte value is text; a read
     * error leaves no part of the text to be taken for the whole */
    for (;;) {
        /* Each read asks only for the room left below the limit, so an oversized file stops the
           loop with n at the limit. */
        ssize_t got = read(fd, buf + n, INI_MAX_FILE_SIZE - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            buf[0] = '\0';
            return -2;
        }
        if (got == 0)
            break;
        n += (size_t)got;
        if (n >= INI_MAX_FILE_SIZE)
            break;
    }
    close(fd);
    /* An oversized text is refused whole rather than cut, so a truncated text is never parsed or
       saved back. */
    if (n >= INI_MAX_FILE_SIZE) {
        buf[0] = '\0';
        return -1;
    }
    buf[n] = '\0';
    *file_size = (int)n;
    return 1;
}

static int line_end(const char *buf, int len, int p)
{
    while (p < len && !newline(buf[p]))
        p++;
    return p;
}

/* Returns 1 when key is found in section: the value runs from just after "=" to the line end,
   spaces included. With the section but not the key only sec_s and sec_e are set; otherwise all
   stay -1. Only the first matching header and its first matching key line count. Names compare
   byte for byte with no trimming, so the line "a = 1" is not key "a". */
int parse_file(const char *section, const char *key, const char *buf, int len, int *sec_s, int *sec_e,
               int *key_s, int *key_e, int *value_s, int *value_e)
{
    size_t slen, klen;
    int i = 0;

    assert(section != NULL && key != NULL && buf != NULL);
    assert(sec_s && sec_e && key_s && key_e && value_s && value_e);
    *sec_s = *sec_e = *key_s = *key_e = *value_s = *value_e = -1;
    slen = strlen(section);
    klen = strlen(key);

    while (i < len) {
        /* section headers: a "[" at the start of a line */
        const char *b = memchr(buf + i, '[', (size_t)(len - i));
        if (b == NULL)
            break;
        i = (int)(b - buf);
        /* A "[" counts as a header only at the start of the text or right after a line end. */
        if (i == 0 || newline(buf[i - 1])) {
            int j = i + 1;
            while (j < len && !isright_brace(buf[j]) && !newline(buf[j]))
                j++;
            /* For section "dev", "[dev]" matches; "[dev2]" and "[de]" differ in length or bytes
               and do not. */
            if (j < len && isright_brace(buf[j]) && (size_t)(j - i - 1) == slen
                && memcmp(buf + i + 1, section, slen) == 0) {
                int p = j + 1;
                int found = 0;
                while (p < len && isspace((unsigned char)buf[p]))
                    p++;
                *sec_s = p;
                /* the body runs to the next line that starts with "[" */
                while (p < len && !left_barce(buf[p])) {
                    int e = line_end(buf, len, p);
                    /* Lines starting with ";" are comments; after a match the loop only walks on
                       to find sec_e. */
                    if (!found && buf[p] != ';') {
                        const char *eq = memchr(buf + p, '=', (size_t)(e - p));
                        if (eq != NULL && (size_t)(eq - (buf + p)) == klen && memcmp(buf + p, key, klen) == 0) {
                            *key_s = p;
                            *key_e = (int)(eq - buf);
                            *value_s = *key_e + 1;
                            *value_e = e;
                            found = 1;
                        }
                    }
                    /* Steps past one CR or LF; the second byte of a CR LF pair then reads as an
                       empty line. */
                    p = e < len ? e + 1 : e;
                }
                *sec_e = p;
                return found;
            }
        }
        i++;
    }
    return 0;
}

/* ---- the text in memory ---- */

int ini_doc_load(ini_doc *doc, const char *file)
{
    int r = load_ini_file(file, doc->buf, &doc->len);
    /* refused covers -1 and -2, blocking reads and writes; a missing file (0) gives an empty,
       writable document. */
    doc->refused = r < 0;
    doc->unreadable = r == -2;
    doc->failed = 0;
    doc->dirty = 0;
    return r;
}

static int doc_lookup(const ini_doc *doc, const char *section, const char *key, int *vs, int *ve)
{
    int ss, se, ks, ke;

    if (doc->refused)
        return 0;
    return parse_file(section, key, doc->buf, doc->len, &ss, &se, &ks, &ke, vs, ve);
}

static void copy_default(char *value, int size, const char *default_value)
{
    if (size <= 0)
        return;
    if (default_value == NULL)
        default_value = "";
    snprintf(value, (size_t)size, "%s", default_value);
}

/* Returns 1 with the value cut to size - 1 bytes, or 0 with the default (empty text for NULL).
   With size not positive nothing is copied, yet a found key still returns 1. */
int ini_doc_read_string(const ini_doc *doc, const char *section, const char *key, char *value, int size,
                        const char *default_value)
{
    int vs, ve, n;

    assert(section != NULL && key != NULL && value != NULL);
    if (!doc_lookup(doc, section, key, &vs, &ve)) {
        copy_default(value, size, default_value);
        return 0;
    }
    if (size <= 0)
        return 1;
    n = ve - vs;
    if (n > size - 1)
        n = size - 1;
    memcpy(value, doc->buf + vs, (size_t)n);
    value[n] = '\0';
    return 1;
}

/* Clamps to the int range and ignores trailing text: "  -12abc" gives -12, "99999999999" gives
   INT_MAX, no digits gives 0. Accumulation stops past INT_MAX + 1, so long long never overflows. */
static int parse_int(const char *s)
{
    long long v = 0;
    int neg = 0;

    while (isspace((unsigned char)*s))
        s++;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    while (isdigit((unsigned char)*s)) {
        if (v <= (long long)INT_MAX + 1)
            v = v * 10 + (*s - '0');
        s++;
    }
    if (neg)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

int ini_doc_read_int(const ini_doc *doc, const char *section, const char *key, int default_value)
{
    char value[32];

    /* A found key without digits gives 0, not the default. */
    if (!ini_doc_read_string(doc, section, key, value, sizeof value, NULL))
        return default_value;
    return parse_int(value);
}

/* No sign is accepted, so "-5" gives 0; the check before each digit is exactly the condition for v
   * 10 + d to pass 64 bits, which gives ~0ULL. */
unsigned long long ini_doc_read_u64(const ini_doc *doc, const char *section, const char *key,
                                    unsigned long long default_value)
{
    char value[32];
    const char *s = value;
    unsigned long long v = 0;

    if (!ini_doc_read_string(doc, section, key, value, sizeof value, NULL))
        return default_value;
    while (isspace((unsigned char)*s))
        s++;
    while (isdigit((unsigned char)*s)) {
        unsigned d = (unsigned)(*s++ - '0');
        if (v > (~0ULL - d) / 10)
            return ~0ULL;
        v = v * 10 + d;
    }
    return v;
}

double ini_doc_read_double(const ini_doc *doc, const char *section, const char *key, double default_value)
{
    char value[64];
    char *end;
    double v;

    if (!ini_doc_read_string(doc, section, key, value, sizeof value, NULL))
        return default_value;
    v = strtod(value, &end);
    /* A found key that is no number, infinite or NaN gives 0 rather than the default. */
    if (end == value || !isfinite(v))
        return 0;
    return v;
}

/* Appends a new section, inserts the key as the section's first line, or replaces the value's
   bytes, building the text in a static buffer; the result must stay below INI_MAX_FILE_SIZE, the
   bound load_ini_file keeps, else the document is unchanged and 0 returned. */
static int doc_write(ini_doc *doc, const char *section, const char *key, const char *value)
{
    int ss, se, ks, ke, vs, ve;
    size_t slen, klen, vlen;
    static char out[INI_MAX_FILE_SIZE + 1];
    size_t n;

    assert(section != NULL && section[0] != '\0');
    assert(key != NULL && key[0] != '\0');
    assert(value != NULL);
    if (doc->refused)
        return 0;
    slen = strlen(section);
    klen = strlen(key);
    vlen = strlen(value);
    if (slen >= INI_MAX_FILE_SIZE || klen >= INI_MAX_FILE_SIZE || vlen >= INI_MAX_FILE_SIZE)
        return 0;
    parse_file(section, key, doc->buf, doc->len, &ss, &se, &ks, &ke, &vs, &ve);
    if (ss == -1) {
        /* new section at the end */
        n = (size_t)doc->len + (doc->len ? 1 : 0) + slen + 3 + klen + 1 + vlen + 1;
        if (n >= INI_MAX_FILE_SIZE)
            return 0;
        n = (size_t)doc->len;
        memcpy(out, doc->buf, n);
        if (doc->len)
            out[n++] = '\n';
        out[n++] = '[';
        memcpy(out + n, section, slen), n += slen;
        out[n++] = ']';
        out[n++] = '\n';
        memcpy(out + n, key, klen), n += klen;
        out[n++] = '=';
        memcpy(out + n, value, vlen), n += vlen;
        out[n++] = '\n';
    } else if (ks == -1) {
        /* new key as the section's first line */
        n = (size_t)doc->len + klen + 1 + vlen + 1;
        if (n >= INI_MAX_FILE_SIZE)
            return 0;
        n = (size_t)ss;
        memcpy(out, doc->buf, n);
        memcpy(out + n, key, klen), n += klen;
        out[n++] = '=';
        memcpy(out + n, value, vlen), n += vlen;
        out[n++] = '\n';
        memcpy(out + n, doc->buf + ss, (size_t)(doc->len - ss)), n += (size_t)(doc->len - ss);
    } else {
        /* Only the bytes between vs and ve change; the line end after the value is kept. */
        n = (size_t)doc->len - (size_t)(ve - vs) + vlen;
        if (n >= INI_MAX_FILE_SIZE)
            return 0;
        if ((size_t)(ve - vs) == vlen && memcmp(doc->buf + vs, value, vlen) == 0)
            return 1; /* same text: the file would be rewritten unchanged */
        n = (size_t)vs;
        memcpy(out, doc->buf, n);
        memcpy(out + n, value, vlen), n += vlen;
        memcpy(out + n, doc->buf + ve, (size_t)(doc->len - ve)), n += (size_t)(doc->len - ve);
    }
    memcpy(doc->buf, out, n);
    doc->buf[n] = '\0';
    doc->len = (int)n;
    /* dirty tells ini_doc_save there is something to write. */
    doc->dirty = 1;
    return 1;
}

/* failed stays set until the next load, so after many writes a caller can tell that one was lost. */
int ini_doc_write_string(ini_doc *doc, const char *section, const char *key, const char *value)
{
    int ok = doc_write(doc, section, key, value);

    if (!ok)
        doc->failed = 1;
    return ok;
}

/* Continues after partial writes and EINTR; a zero-byte write or an error gives 0. */
static int write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

/* Writes a mkstemp file beside the target, gives it the target's permission bits (0666 less the
   umask for a new file), syncs it and renames it over the target, so a reader sees the old text or
   the whole new one. Unchanged text returns 1 at once. */
int ini_doc_save(ini_doc *doc, const char *file)
{
    char tmp[PATH_MAX];
    struct stat st;
    mode_t mode, mask;
    int fd, ok;

    if (!doc->dirty)
        return 1;
    if (doc->refused)
        return 0;
    if (snprintf(tmp, sizeof tmp, "%s.XXXXXX", file) >= (int)sizeof tmp)
        return 0;
    if (lstat(file, &st) == 0) {
        /* only a regular file is replaced, never a link or what it names */
        if (!S_ISREG(st.st_mode))
            return 0;
        /* the new file is the writer's: it takes no set-id bits */
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return 0;
    } else {
        /* The umask is read only by setting it, so it is set to 0 and put straight back. */
        mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fd = mkstemp(tmp);
    if (fd < 0)
        return 0;
    /* mkstemp creates the file with mode 0600, so fchmod sets the intended bits. */
    ok = write_all(fd, doc->buf, (size_t)doc->len) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = 0;
    if (ok && rename(tmp, file) != 0)
        ok = 0;
    /* On failure the temporary file goes; the target and dirty stay as they were. */
    if (!ok) {
        unlink(tmp);
        return 0;
    }
    doc->dirty = 0;
    ini_replacements++;
    return 1;
}

int ini_lock(const char *file)
{
    const struct timespec pause = {0, 20 * 1000 * 1000};
    struct timespec start, now;
    char path[PATH_MAX];
    int fd;

    if (snprintf(path, sizeof path, "%s.lock", file) >= (int)sizeof path)
        return -1;
    fd = ds_open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, NULL);
    if (fd < 0)
        return -1;
    /* anyone who may read the lock file may hold it: it is waited for a
     * bounded time only */
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock_gettime(CLOCK_MONOTONIC, &now) != 0
            || (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= INI_LOCK_WAIT_MS) {
            close(fd);
            return -1;
        }
        nanosleep(&pause, NULL);
    }
    return fd;
}

void ini_unlock(int lock)
{
    /* Closing releases the flock; -1 from a failed ini_lock is ignored. */
    if (lock >= 0)
        close(lock);
}

/* ---- one call, one file ---- */

static ini_doc file_doc;

/* Each read_profile_* and write_profile_string call reloads one shared static document; here a
   missing, refused or unreadable file gives the default and 0. */
int read_profile_string(const char *section, const char *key, char *value, int size, const char *default_value,
                        const char *file)
{
    assert(file != NULL);
    if (ini_doc_load(&file_doc, file) <= 0) {
        assert(value != NULL);
        copy_default(value, size, default_value);
        return 0;
    }
    return ini_doc_read_string(&file_doc, section, key, value, size, default_value);
}

int read_profile_int(const char *section, const char *key, int default_value, const char *file)
{
    assert(file != NULL);
    /* The load result is unchecked: a refused document reads as missing, a missing file as empty,
       so either gives the default. */
    ini_doc_load(&file_doc, file);
    return ini_doc_read_int(&file_doc, section, key, default_value);
}

unsigned long long read_profile_u64(const char *section, const char *key, unsigned long long default_value,
                                    const char *file)
{
    assert(file != NULL);
    ini_doc_load(&file_doc, file);
    return ini_doc_read_u64(&file_doc, section, key, default_value);
}

double read_profile_double(const char *section, const char *key, double default_value, const char *file)
{
    assert(file != NULL);
    ini_doc_load(&file_doc, file);
    return ini_doc_read_double(&file_doc, section, key, default_value);
}

/* Proceeds without the lock when ini_lock fails. Returns 0 when the file was refused or
   unreadable, the write did not fit or the save failed; an unchanged value leaves dirty unset and
   the file unwritten. */
int write_profile_string(const char *section, const char *key, const char *value, const char *file)
{
    int lock, ok;

    assert(file != NULL);
    lock = ini_lock(file);
    if (ini_doc_load(&file_doc, file) < 0) {
        ini_unlock(lock);
        return 0;
    }
    ok = ini_doc_write_string(&file_doc, section, key, value);
    if (ok)
        ok = ini_doc_save(&file_doc, file);
    ini_unlock(lock);
    return ok;
}
