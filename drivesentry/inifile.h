/*
 * Ini-file library: section lines "[name]" and key lines "key=value".
 * Every call loads the whole file (below INI_MAX_FILE_SIZE bytes); a write
 * replaces the file through a temporary file beside it (never a cut file).
 * Section and key names match whole; "\n" and "\r" both end a line; a line
 * starting with ";" is a comment.
 */
#ifndef INIFILE_H
#define INIFILE_H

#define INI_MAX_FILE_SIZE (64 * 1024)

/* 1 and the text (NUL-terminated) with its size; 0 when there is no such
 * file; -1 when it holds INI_MAX_FILE_SIZE bytes or more or is no regular file
 * with one name (refused: a link, a second name of a file, a FIFO or a folder
 * under the name is neither read nor replaced; a link is not followed); -2
 * when the file is there but cannot be read (an open error other than "no
 * such file", a read error): no part of its text is given. buf holds
 * INI_MAX_FILE_SIZE + 1 bytes. */
int load_ini_file(const char *file, char *buf, int *file_size);

int newline(char c);
int end_of_string(char c);
int left_barce(char c);
int isright_brace(char c);

/* Finds section and key in the first len bytes of buf. 1 when both were
 * found. Positions are byte offsets, ends exclusive: the section's body
 * (after its header and the white space that follows), the key (line start to
 * the "="), the value (after the "=" to the line end). Not found: -1 (the
 * section positions stay set when only the key is missing). */
int parse_file(const char *section, const char *key, const char *buf, int len, int *sec_s, int *sec_e,
               int *key_s, int *key_e, int *value_s, int *value_e);

int read_profile_string(const char *section, const char *key, char *value, int size, const char *default_value,
                        const char *file);
int read_profile_int(const char *section, const char *key, int default_value, const char *file);
/* Full-width reads: unsigned 64-bit (times) and double (sector counts). */
unsigned long long read_profile_u64(const char *section, const char *key, unsigned long long default_value,
                                    const char *file);
double read_profile_double(const char *section, const char *key, double default_value, const char *file);
int write_profile_string(const char *section, const char *key, const char *value, const char *file);

/* One file's text held in memory: a batch of reads and writes that behaves
 * exactly like the same calls on the file, saved with one replacement. */
typedef struct ini_doc {
    char buf[INI_MAX_FILE_SIZE + 1];
    int len;
    int refused; /* the file was at or over the limit, no regular file or unreadable: reads give defaults, writes fail */
    int unreadable; /* of those, the file is there but could not be read (-2 of load_ini_file) */
    int failed;  /* a write was refused since the load: the text lacks it */
    int dirty;
} ini_doc;

int ini_doc_load(ini_doc *doc, const char *file); /* as load_ini_file; a missing file is empty */
int ini_doc_read_string(const ini_doc *doc, const char *section, const char *key, char *value, int size,
                        const char *default_value);
int ini_doc_read_int(const ini_doc *doc, const char *section, const char *key, int default_value);
unsigned long long ini_doc_read_u64(const ini_doc *doc, const char *section, const char *key,
                                    unsigned long long default_value);
double ini_doc_read_double(const ini_doc *doc, const char *section, const char *key, double default_value);
int ini_doc_write_string(ini_doc *doc, const char *section, const char *key, const char *value);
/* Replaces the file with the text when it changed: 1 done (or nothing to do),
 * 0 failed (also when anything but a regular file is under the name). */
int ini_doc_save(ini_doc *doc, const char *file);

/* Advisory lock ("<file>.lock") held across one read-modify-write; -1 on
 * failure, or when another holder keeps it INI_LOCK_WAIT_MS (the caller goes
 * on without it). */
#define INI_LOCK_WAIT_MS 3000
int ini_lock(const char *file);
void ini_unlock(int lock);

/* Count of file replacements made since the start (for the benchmarks). */
extern unsigned long ini_replacements;

#endif
