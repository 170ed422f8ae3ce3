/* The ini-file library: reads, writes and the file text they leave. */
#include "dstest.h"
#include "inifile.h"

#include <sys/stat.h>

/* Checks the ini-file library against fixed cases and whole-run scenarios. Each row of the case
   table starts from a fresh case.ini holding its exact "before" bytes, does one read or write, and
   then compares the file byte for byte, so reads must leave a file untouched. Four further tests
   cover writing many entries and reading them back, the file-size limit, batch writes through an
   ini_doc matching one-call-at-a-time writes, and 64-bit and double reads. main gets a test
   directory from ds_test_dir, runs everything in a fixed order and removes the directory with
   ds_rm_dir at the end. */
enum op { READ_STR, READ_INT, WRITE };

typedef struct ini_case {
    const char *name;
    const char *before; /* NULL: no file */
    enum op op;
    const char *section, *key;
    const char *value; /* write: the value; read: the default */
    int size;          /* READ_STR buffer size; READ_INT default */
    int result;        /* return value (READ_INT: the number) */
    const char *got;   /* READ_STR: the text read */
    /* When before is also NULL, run_case checks that the file still does not exist after the
       operation. */
    const char *after; /* file text afterwards; NULL: as before */
} ini_case;

/* Rows that write show where new text goes. A new section is appended after a blank line, except
   in a missing or empty file, where the text starts with no leading line feed. A new key becomes
   the first line after its section header, so writing y into "[B]\nx=1\n" gives "[B]\ny=2\nx=1\n". */
static const ini_case cases[] = {
    {"missing file reads the default", NULL, READ_STR, "A", "k", "dflt", 32, 0, "dflt", NULL},
    {"missing file reads the int default", NULL, READ_INT, "A", "k", NULL, 42, 42, NULL, NULL},
    {"first write: no leading line feed", NULL, WRITE, "A", "k", "v", 0, 1, NULL, "[A]\nk=v\n"},
    {"write into an empty file", "", WRITE, "A", "k", "v", 0, 1, NULL, "[A]\nk=v\n"},
    {"new section after the old text", "[A]\nk=v\n", WRITE, "B", "x", "1", 0, 1, NULL, "[A]\nk=v\n\n[B]\nx=1\n"},
    {"new key is the section's first line", "[A]\nk=v\nm=2\n[B]\nx=1\n", WRITE, "B", "y", "2", 0, 1, NULL,
     "[A]\nk=v\nm=2\n[B]\ny=2\nx=1\n"},
    {"new key in the first section", "[A]\n\nk=v\n", WRITE, "A", "n", "9", 0, 1, NULL, "[A]\n\nn=9\nk=v\n"},
    {"value replaced, other lines byte-identical", "; top\r\n[A]\nk=old value\n;c=1\nm=2\n[B]\nk=x\n", WRITE, "A",
     "k", "new", 0, 1, NULL, "; top\r\n[A]\nk=new\n;c=1\nm=2\n[B]\nk=x\n"},
    {"value of the second section", "[A]\nk=1\n[B]\nk=2\n", WRITE, "B", "k", "3", 0, 1, NULL,
     "[A]\nk=1\n[B]\nk=3\n"},
    {"read a value", "[A]\nk=hello\n", READ_STR, "A", "k", "d", 32, 1, "hello", NULL},
    {"\"k = v\" does not match k", "[A]\nk = v\n", READ_STR, "A", "k", "d", 32, 0, "d", NULL},
    {"\"k = v\" gets a line of its own", "[A]\nk = v\n", WRITE, "A", "k", "w", 0, 1, NULL, "[A]\nk=w\nk = v\n"},
    {"leading digits", "[A]\nn=12ab\n", READ_INT, "A", "n", NULL, 7, 12, NULL, NULL},
    {"letters give 0, not the default", "[A]\nn=ab\n", READ_INT, "A", "n", NULL, 7, 0, NULL, NULL},
    {"negative number", "[A]\nn=-5\n", READ_INT, "A", "n", NULL, 7, -5, NULL, NULL},
    {"value cut to size - 1", "[A]\nk=abcdefgh\n", READ_STR, "A", "k", "d", 4, 1, "abc", NULL},
    {"comment line is no key", "[A]\n;k=1\n", READ_STR, "A", "k", "d", 8, 0, "d", NULL},
    {"section [ABC] does not answer for ABC1", "[ABC]\nk=1\n", READ_STR, "ABC1", "k", "d", 8, 0, "d", NULL},
    {"write to ABC1 leaves [ABC]", "[ABC]\nk=1\n", WRITE, "ABC1", "k", "2", 0, 1, NULL, "[ABC]\nk=1\n\n[ABC1]\nk=2\n"},
    {"key k does not answer for k1", "[A]\nk=1\n", READ_STR, "A", "k1", "d", 8, 0, "d", NULL},
    {"empty section [] answers for nothing", "[]\nk=1\n", READ_STR, "A", "k", "d", 8, 0, "d", NULL},
    {"line \"=x\" answers for nothing", "[A]\n=x\n", READ_STR, "A", "k", "d", 8, 0, "d", NULL},
    {"\"=\" of the next line is not this line's", "[A]\nk\nm=1\n", READ_STR, "A", "k", "d", 8, 0, "d", NULL},
    {"CR-only line ends", "[A]\rk=1\rm=2\r[B]\rm=3\r", READ_STR, "A", "m", "d", 8, 1, "2", NULL},
    {"CR-only file rewritten in place", "[A]\rk=1\rm=2\r[B]\rm=3\r", WRITE, "B", "m", "4", 0, 1, NULL,
     "[A]\rk=1\rm=2\r[B]\rm=4\r"},
    {"CRLF value has no CR", "[A]\r\nk=1\r\n", READ_STR, "A", "k", "d", 8, 1, "1", NULL},
    {"0xFF byte does not end the text", "[A]\nk=\xff\n[B]\nm=2\n", READ_STR, "B", "m", "d", 8, 1, "2", NULL},
    {"text after 0xFF kept on write", "[A]\nk=\xff\n[B]\nm=2\n", WRITE, "A", "n", "1", 0, 1, NULL,
     "[A]\nn=1\nk=\xff\n[B]\nm=2\n"},
    {"key in a later section of that name is not read", "[A]\nx=1\n[A]\nk=2\n", READ_STR, "A", "k", "d", 8, 0, "d",
     NULL},
};

/* Removing the file first keeps each row from seeing the file left by the row before it. */
static void run_case(const ini_case *c)
{
    const char *file = "case.ini";
    char got[64];
    int r;

    unlink(file);
    if (c->before)
        ds_spit(file, c->before, strlen(c->before));
    switch (c->op) {
    case READ_STR:
        /* Filling the buffer with 'X' means a match needs the call to have written both the text
           and its terminator: "abcdefgh" read with size 4 must give "abc". */
        memset(got, 'X', sizeof got);
        r = read_profile_string(c->section, c->key, got, c->size, c->value, file);
        CHECK_CASE(r == c->result, c->name);
        CHECK_CASE(strcmp(got, c->got) == 0, c->name);
        break;
    case READ_INT:
        /* For READ_INT the size field holds the default. */
        r = read_profile_int(c->section, c->key, c->size, file);
        CHECK_CASE(r == c->result, c->name);
        break;
    case WRITE:
        r = write_profile_string(c->section, c->key, c->value, file);
        CHECK_CASE(r == c->result, c->name);
        break;
    }
    {
        /* want is NULL only when the row has neither a before nor an after text. */
        const char *want = c->after ? c->after : c->before;
        size_t len;
        const char *now = ds_slurp(file, &len);
        if (want == NULL)
            CHECK_CASE(access(file, F_OK) != 0, c->name);
        else
            CHECK_CASE(len == strlen(want) && memcmp(now, want, len) == 0, c->name);
    }
}

/* Files the library wrote read back every value unchanged. */
static void round_trip(void)
{
    /* The names differ by a prefix (S1, S10), a trailing space, an inner space or letter case, so
       each pair has to keep its own entry. */
    static const char *sections[] = {"S1", "S10", "S1 ", "A B", "X"};
    static const char *keys[] = {"k", "k0", "kk", "K"};
    char want[64], got[64];

    unlink("rt.ini");
    /* Round 0 creates the 20 entries and rounds 1 and 2 replace each value in place, so only round
       2's values can be read back. */
    for (int round = 0; round < 3; round++)
        for (size_t s = 0; s < 5; s++)
            for (size_t k = 0; k < 4; k++) {
                /* For s=2, k=3 and round 1 this gives "2-3-1". */
                snprintf(want, sizeof want, "%zu-%zu-%d", s, k, round);
                CHECK(write_profile_string(sections[s], keys[k], want, "rt.ini") == 1);
            }
    for (size_t s = 0; s < 5; s++)
        for (size_t k = 0; k < 4; k++) {
            snprintf(want, sizeof want, "%zu-%zu-2", s, k);
            CHECK(read_profile_string(sections[s], keys[k], got, sizeof got, "", "rt.ini") == 1);
            CHECK_STR(got, want);
        }
}

/* At or over 16 KiB: reads give defaults, writes leave the file alone. */
static void size_limit(void)
{
    /* The buffer is 10 bytes longer than the limit, so both tested sizes fit in it. */
    static char big[INI_MAX_FILE_SIZE + 10];
    char got[16];
    size_t len;
    struct stat st;

    memset(big, 'x', sizeof big);
    /* The ";" makes everything after k=1 a comment line, so only the file's size decides the
       outcome. */
    memcpy(big, "[A]\nk=1\n;", 9);
    /* The loop covers exactly the limit and one byte over it, and each time ends the text with a
       line feed. */
    for (size_t size = INI_MAX_FILE_SIZE; size <= INI_MAX_FILE_SIZE + 1; size++) {
        big[size - 1] = '\n';
        ds_spit("big.ini", big, size);
        CHECK(read_profile_string("A", "k", got, sizeof got, "d", "big.ini") == 0);
        CHECK_STR(got, "d");
        CHECK(read_profile_int("A", "k", 5, "big.ini") == 5);
        CHECK(write_profile_string("A", "k", "2", "big.ini") == 0);
        ds_slurp("big.ini", &len);
        CHECK(len == size);
        /* Putting the 'x' back means the next, longer file has only one line feed at its end. */
        big[size - 1] = 'x';
    }
    /* one byte below the limit is a file; a write that would pass it is refused */
    big[INI_MAX_FILE_SIZE - 2] = '\n';
    /* This file is the limit minus one byte long, and its line feed is now its last byte. */
    ds_spit("big.ini", big, INI_MAX_FILE_SIZE - 1);
    CHECK(read_profile_string("A", "k", got, sizeof got, "d", "big.ini") == 1);
    CHECK_STR(got, "1");
    /* "22" in place of "1" adds one byte and would reach the limit. */
    CHECK(write_profile_string("A", "k", "22", "big.ini") == 0);
    /* "new=" and its line feed add five bytes. */
    CHECK(write_profile_string("A", "new", "", "big.ini") == 0);
    /* An empty value removes one byte, so the write goes through and stat then shows the limit
       minus two. */
    CHECK(write_profile_string("A", "k", "", "big.ini") == 1);
    CHECK(stat("big.ini", &st) == 0 && st.st_size == INI_MAX_FILE_SIZE - 2);
}

/* A document batch ends exactly where call-by-call writing does, with one replacement. */
static void batch_equals_calls(void)
{
    static ini_doc doc;
    /* The list mixes a replaced value, a key added to the section from the seed, a new section
       with an empty value and a second write to the same key. */
    static const char *ops[][3] = {{"S1", "a", "1"}, {"S2", "b", "2"}, {"S1", "c", "3"}, {"S1", "a", "44"},
                                   {"S2", "a", "5"}, {"S3", "z", ""},  {"S2", "b", "6"}};
    const char *seed = "; history\n[S2]\nq=0\n";
    char calls[1024];
    size_t n1, n2;
    unsigned long before;

    ds_spit("calls.ini", seed, strlen(seed));
    ds_spit("batch.ini", seed, strlen(seed));
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; i++)
        write_profile_string(ops[i][0], ops[i][1], ops[i][2], "calls.ini");
    const char *text = ds_slurp("calls.ini", &n1);
    /* Copying the text into calls means the final comparison does not depend on the buffer from
       ds_slurp staying valid after the next slurp. */
    memcpy(calls, text, n1);
    /* Across the load, the seven in-memory writes and the save, ini_replacements must go up by
       exactly one. */
    before = ini_replacements;
    CHECK(ini_doc_load(&doc, "batch.ini") == 1);
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; i++)
        CHECK(ini_doc_write_string(&doc, ops[i][0], ops[i][1], ops[i][2]) == 1);
    CHECK(ini_doc_save(&doc, "batch.ini") == 1);
    CHECK_EQ(ini_replacements - before, 1);
    const char *batch = ds_slurp("batch.ini", &n2);
    CHECK(n1 == n2 && memcmp(calls, batch, n1) == 0);
}

/* Full-width reads of times and sector counts. */
static void wide_values(void)
{
    /* t does not fit in a 32-bit int. s is below 2^53, so a double holds it exactly and the ==
       comparison is exact. */
    const char *text = "[S]\nt=63048948409\ns=123456789012345\nneg=-3\n";
    ds_spit("w.ini", text, strlen(text));
    CHECK(read_profile_u64("S", "t", 0, "w.ini") == 63048948409ULL);
    CHECK(read_profile_double("S", "s", 0, "w.ini") == 123456789012345.0);
    /* A key that is not present gives back the default, 7. */
    CHECK(read_profile_u64("S", "none", 7, "w.ini") == 7);
    /* For a value too large for an int, read_profile_int returns INT_MAX. */
    CHECK(read_profile_int("S", "t", 0, "w.ini") == 2147483647); /* clamped, not wrapped */
}

int main(void)
{
    const char *dir = ds_test_dir();

    /* Cases run in table order, each one on its own fresh file. */
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        run_case(&cases[i]);
    round_trip();
    size_limit();
    batch_equals_calls();
    wide_values();
    ds_rm_dir(dir);
    DS_TEST_END();
}
