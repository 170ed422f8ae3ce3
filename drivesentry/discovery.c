/*
 * Finds the supported drives among /dev/sda to /dev/sdz and fills the shared tables for them.
 * FindDevice clears the tables, opens each node, stores its name in the next free slot and hands
 * it to ListDevice. ListDevice reads IDENTIFY, accepts only known firmware prefixes and SMART
 * pages of version 2.0 or later, decodes identity, features, capacity, security and link speed,
 * then parses the attributes, gives the drive its keys and computes its records. SMARTbuf holds
 * the page from SMART() until ListDevice has finished with it, and ds_drive_keys compares each
 * drive only with the slots filled before it.
 */
#include "discovery.h"

#include "dsroot.h"
#include "health.h"
#include "inifile.h"
#include "report.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

/* Indexed by the order the drives were found (0 to phycnt - 1), not by node letter. */
DevInfo devInfo[MAX_DEVICES];
HealthStatus healthStatus[MAX_DEVICES];
LifetimeStatus lifetimeStatus[MAX_DEVICES];
WorkloadStatus workloadStatus[MAX_DEVICES];
int phycnt;
unsigned char SMARTbuf[DS_SMART_HEADER + DS_SMART_SIZE];

const char *ds_workload_file(void)
{
    /* Static storage, so every call returns the same buffer. */
    static char path[PATH_MAX];
    return ds_path(path, sizeof path, "Workload.ini");
}

/* Only these attribute ids are copied into DevInfo.attrs; any other id on the page is skipped. */
static const struct {
    int id;
    const char *name;
} kept_attrs[] = {
    {9, "Power on Hours\t"},
    {12, "Power Cycle Count\t"},
    {163, "Max.erase Count\t"},
    {164, "Avg.erase Count\t"},
    {166, "Total Later Bad Block Count\t"},
    {167, "SSD Protect Mode\t"},
    {168, "SATA PHY Error Count\t"},
    {171, "Program Fail Count\t"},
    {172, "Erase Fail Count\t"},
    {175, "Bad Cluster Table Count\t"},
    {192, "Unexpected Power Loss Count\t"},
    {194, "Temperature\t"},
    {231, "Lifetime Left\t"},
    {241, "Total Sectors of Write\t"},
};

void ds_clear_tables(void)
{
    memset(devInfo, 0, sizeof devInfo);
    memset(healthStatus, 0, sizeof healthStatus);
    memset(lifetimeStatus, 0, sizeof lifetimeStatus);
    memset(workloadStatus, 0, sizeof workloadStatus);
    phycnt = 0;
}

int FindDevice(void)
{
    const ds_drive_ops *ops = ds_drive();

    ds_clear_tables();
    for (char c = 'a'; c <= 'z' && phycnt < MAX_DEVICES; c++) {
        char node[16];
        int fd;

        snprintf(node, sizeof node, "/dev/sd%c", c);
        fd = ops->open(node, DS_OPEN_RDWR);
        if (fd < 0)
            continue;
        /* the node names the drive's history when its serial cannot */
        snprintf(devInfo[phycnt].node, sizeof devInfo[phycnt].node, "%s", node);
        /* ListDevice wipes the slot but keeps node; on failure the slot is cleared and phycnt
           stays, so the next node reuses it. */
        if (ListDevice(phycnt, fd)) {
            snprintf(devInfo[phycnt].node, sizeof devInfo[phycnt].node, "%s", node);
            /* The node letter's offset: /dev/sdc gives 2. */
            devInfo[phycnt].physical = c - 'a';
            phycnt++;
        } else {
            memset(&devInfo[phycnt], 0, sizeof devInfo[phycnt]);
        }
        ops->close(fd);
    }
    return phycnt > 0;
}

static int key_taken(int index, const char *section, const char *report)
{
    /* Only earlier slots count, and a match on either key is enough, so the first drive with a
       serial keeps it. */
    for (int j = 0; j < index; j++)
        if (strcmp(devInfo[j].section, section) == 0 || strcmp(devInfo[j].reportKey, report) == 0)
            return 1;
    return 0;
}

/* 1 when the history holds a section of that name. */
static int history_holds(const char *section)
{
    static ini_doc hist;
    int ss, se, ks, ke, vs, ve;

    /* A history that cannot be loaded counts as holding no section. */
    if (ini_doc_load(&hist, ds_workload_file()) <= 0)
        return 0;
    parse_file(section, "=", hist.buf, hist.len, &ss, &se, &ks, &ke, &vs, &ve);
    return ss != -1;
}

/* The key with the node's suffix: the section without its trailing blanks. */
static void suffixed(const char *key, const char *suffix, char *out, size_t size)
{
    size_t len = strlen(key);

    /* Example: key "X1  " with suffix "_sdb" gives "X1_sdb"; a result that would not fit gives "",
       which means no suffixed name to look for. */
    while (len > 0 && key[len - 1] == ' ')
        len--;
    if (len + strlen(suffix) >= size)
        out[0] = '\0';
    else
        snprintf(out, size, "%.*s%s", (int)len, key, suffix);
}

void ds_drive_keys(int index)
{
    DevInfo *d = &devInfo[index];
    char suffix[24], kept[sizeof d->section];
    size_t len;

    ds_history_section(d->serial, d->section, sizeof d->section);
    ds_safe_serial(d->serial, d->reportKey, sizeof d->reportKey);
    /* "/dev/sdb" gives "_sdb"; a node outside /dev/ falls back to the slot index, as "_3". */
    if (strncmp(d->node, "/dev/", 5) == 0 && d->node[5] != '\0')
        snprintf(suffix, sizeof suffix, "_%s", d->node + 5);
    else
        snprintf(suffix, sizeof suffix, "_%d", index);
    /* a drive that took the node's suffix beside a twin keeps it while the
     * twin is away: its key does not follow the drives present */
    suffixed(d->section, suffix, kept, sizeof kept);
    /* The drive keeps its serial's keys when it has a serial, no earlier drive holds either key,
       and the history has no suffixed section for it. */
    if (d->reportKey[0] != '\0' && !key_taken(index, d->section, d->reportKey)
        && (kept[0] == '\0' || !history_holds(kept)))
        return;
    /* Without a serial both keys become the bare suffix, as "_sdc". */
    if (d->reportKey[0] == '\0')
        d->section[0] = '\0';
    len = strlen(d->section);
    while (len > 0 && d->section[len - 1] == ' ')
        d->section[--len] = '\0';
    /* a serial that is itself an earlier drive's made-up key takes the suffix again */
    do {
        /* The suffix is appended again until both keys are unused; if either would overflow, the
           keys stay as they are, even if taken. */
        if (strlen(d->section) + strlen(suffix) >= sizeof d->section
            || strlen(d->reportKey) + strlen(suffix) >= sizeof d->reportKey)
            break;
        strcat(d->section, suffix);
        strcat(d->reportKey, suffix);
    } while (key_taken(index, d->section, d->reportKey));
}

static unsigned word(const unsigned char *id, int w)
{
    /* IDENTIFY words are little-endian: word 83 is bytes 166 and 167. */
    return (unsigned)id[2 * w] | (unsigned)id[2 * w + 1] << 8;
}

int SupportFirmwareVersion(int index, const char *revision)
{
    static const struct {
        const char *prefix;
        int flag;
    } families[] = {
        {"KVTA", 0}, {"KVTB", 1}, {"KVTC", 2}, {"KVTD", 3}, {"KVTE", 4}, {"KVTF", 5}, {"KVTG", 6}, {"KVTH", 6},
        {"KVTJ", 7}, {"KVTK", 8}, {"KVMC001A", 12}, {"KVM", 9}, {"KVC", 12}, {"ZQQ", 13}, {"KVP", 13},
        {"627315", 13}, {"839502.4", 10},
    };

    for (size_t i = 0; i < sizeof families / sizeof families[0]; i++) {
        /* The first matching prefix in table order wins, so "KVMC001A" sets flag 12 before "KVM"
           could set 9; no match returns -1 and ListDevice drops the drive. */
        if (strncmp(revision, families[i].prefix, strlen(families[i].prefix)) == 0) {
            devInfo[index].family[families[i].flag] = 1;
            return 0;
        }
    }
    return -1;
}

int SMART_Enable(int fd)
{
    return ds_drive()->smart_enable(fd) == 0;
}

int SMART(int fd, int index)
{
    const unsigned char *page = SMARTbuf + DS_SMART_HEADER;

    if (ds_drive()->smart_read(fd, SMARTbuf) != 0)
        return -1;
    /* The version is the two characters at bytes 388 and 389; the 3-byte text compare rejects
       "1.9" and accepts "2.0" or "3.1". */
    snprintf(devInfo[index].smartVer, sizeof devInfo[index].smartVer, "%c.%c", page[388], page[389]);
    if (memcmp(devInfo[index].smartVer, "2.0", 3) < 0)
        return -1;
    return 0;
}

int PECYCLECalculate(int index, const unsigned char *page)
{
    unsigned long long value = (unsigned long long)page[398] | (unsigned long long)page[399] << 8
        | (unsigned long long)page[400] << 16 | (unsigned long long)page[401] << 24;
    int scaled = 0;

    /* Families 0 to 12 other than 11 store the count in hundreds: a stored 30 becomes 3000. */
    for (int f = 0; f <= 12; f++)
        if (f != 11 && devInfo[index].family[f])
            scaled = 1;
    if (scaled)
        value *= 100;
    /* A count of 500 or less is replaced by a default chosen from byte 403: 1 gives 60000, 3 gives
       30000, anything else 3000. */
    if (value <= 500) {
        if (page[403] == 1)
            value = 60000;
        else if (page[403] == 3)
            value = 30000;
        else
            value = 3000;
    }
    return value > INT_MAX ? INT_MAX : (int)value;
}

void FlashType(int index, const unsigned char *page, int ratedPE)
{
    const char *t;

    /* Byte 403 decides first; otherwise the rated count: 30001 or more is SLC, 10000 or less MLC,
       so the default 3000 gives MLC. */
    if (page[403] == 1)
        t = "SLC";
    else if (page[403] == 2)
        t = "MLC";
    else if (page[403] == 3)
        t = "SLC-Lite";
    else if (ratedPE >= 30001)
        t = "SLC";
    else if (ratedPE <= 10000)
        t = "MLC";
    else
        t = "SLC-Lite";
    snprintf(devInfo[index].flash, sizeof devInfo[index].flash, "%s", t);
}

void SmartLogParser(int index, const unsigned char *page)
{
    DevInfo *d = &devInfo[index];

    d->ratedPE = PECYCLECalculate(index, page);
    FlashType(index, page, d->ratedPE);
    /* Stays -100 when the page has no attribute 194. */
    d->temperature = -100;
    d->attrCount = 0;
    /* at most 30 entries of 12 bytes fit the page after its 2-byte version */
    for (int n = 0, off = 2; n < MAX_SMART_ATTRS && off + 12 <= DS_SMART_SIZE; n++, off += 12) {
        const unsigned char *e = page + off;
        int id = e[0];
        unsigned long long raw = 0;
        const char *name = NULL;

        /* An id of 0 ends the attribute list. */
        if (id == 0)
            break;
        for (size_t k = 0; k < sizeof kept_attrs / sizeof kept_attrs[0]; k++)
            if (kept_attrs[k].id == id)
                name = kept_attrs[k].name;
        if (name == NULL)
            continue;
        /* Raw is little-endian from e[5]: two bytes for temperature, seven (e[5] to e[11]) for
           every other kept attribute. */
        for (int b = (id == 194 ? 1 : 6); b >= 0; b--)
            raw = raw << 8 | e[5 + b];
        d->attrs[d->attrCount].id = id;
        d->attrs[d->attrCount].raw = (long long)raw;
        d->attrs[d->attrCount].name = name;
        d->attrCount++;
        switch (id) {
        case 241: d->sectorsWritten = raw; break;
        case 164: d->avgErase = raw; break;
        case 167: d->protectMode = (long long)raw; break;
        case 194: d->temperature = (int)raw; break;
        case 12: d->powerCycles = raw; break;
        /* Both ids write powerLoss, so the one later on the page wins. */
        case 192:
        case 231: d->powerLoss = raw; break;
        case 9: d->powerOnHours = raw; break;
        default: break;
        }
    }
}

int ListDevice(int index, int fd)
{
    const ds_drive_ops *ops = ds_drive();
    unsigned char id[DS_IDENTIFY_SIZE];
    char revision[9];
    DevInfo *d = &devInfo[index];
    unsigned w76, w82, w83, w128, w169;
    char node[sizeof d->node];

    /* FindDevice set node before this call, and ds_drive_keys needs it after the wipe. */
    snprintf(node, sizeof node, "%s", d->node);
    memset(d, 0, sizeof *d);
    snprintf(d->node, sizeof d->node, "%s", node);
    if (ops->identify(fd, id) != 0)
        return 0;
    /* Bytes 46 to 53 as stored, without swapping. */
    memcpy(revision, id + 46, 8);
    revision[8] = '\0';
    if (SupportFirmwareVersion(index, revision) != 0)
        return 0;
    /* Its result is ignored; the SMART read below decides. */
    SMART_Enable(fd);
    if (SMART(fd, index) != 0)
        return 0;

    /* Byte ranges 54 to 93, 46 to 53 and 20 to 39, copied as stored and cut at an earlier NUL. */
    snprintf(d->model, sizeof d->model, "%.40s", (const char *)id + 54);
    snprintf(d->firmware, sizeof d->firmware, "%.8s", (const char *)id + 46);
    snprintf(d->serial, sizeof d->serial, "%.20s", (const char *)id + 20);

    w76 = word(id, 76);
    w82 = word(id, 82);
    w83 = word(id, 83);
    w128 = word(id, 128);
    w169 = word(id, 169);
    if (w76 & (1u << 8))
        strcat(d->feature, "NCQ, ");
    if (w83 & (1u << 10))
        strcat(d->feature, "LBA48, ");
    if (w169 & 1u)
        strcat(d->feature, "Trim, ");
    if (w82 & 1u)
        strcat(d->feature, "SMART");

    if (w83 & (1u << 10)) {
        /* For LBA48 drives the drive layer's count is used; if it fails, capacity stays 0. */
        unsigned long sectors = 0;
        if (ops->size_sectors(fd, &sectors) == 0)
            d->capacity = (unsigned long long)sectors * 512ULL;
    } else {
        d->capacity = ((unsigned long long)word(id, 60) | (unsigned long long)word(id, 61) << 16) * 512ULL;
    }

    if (!(w82 & 2u)) {
        strcpy(d->security, "No Support Security");
    } else if (w128 & 2u) {
        /* The flags follow without a separator: "EnableLockedFrozen" when both are set. */
        strcpy(d->security, "Enable");
        if (w128 & 4u)
            strcat(d->security, "Locked");
        if (w128 & 8u)
            strcat(d->security, "Frozen");
    } else {
        strcpy(d->security, "Disable");
    }

    if (w76 & (1u << 3))
        strcpy(d->sata, "SATA 6.0Gbps");
    else if (w76 & (1u << 2))
        strcpy(d->sata, "SATA 3.0Gbps");
    else if (w76 & (1u << 1))
        strcpy(d->sata, "SATA 1");
    else
        strcpy(d->sata, "Unknow");

    /* ds_compute_drive gets the same page that is still in SMARTbuf, after the attributes and keys
       are set. */
    SmartLogParser(index, SMARTbuf + DS_SMART_HEADER);
    ds_drive_keys(index);
    ds_compute_drive(index, SMARTbuf + DS_SMART_HEADER);
    return 1;
}

/* Kept beside the drive keys, which are made of it (report.h). */
void ds_safe_serial(const char *serial, char *out, size_t size)
{
    /* Trims white space at both ends, maps every byte other than ASCII letters, digits, '.', '-'
       and '_' to '_', and keeps at most size - 1: " AB 1/2 " gives "AB_1_2". */
    size_t b = 0, e = strlen(serial), n = 0;

    while (b < e && isspace((unsigned char)serial[b]))
        b++;
    while (e > b && isspace((unsigned char)serial[e - 1]))
        e--;
    for (; b < e && n + 1 < size; b++) {
        unsigned char c = (unsigned char)serial[b];
        /* isalnum may accept bytes above 0x7F in some locales; the c < 0x80 test keeps the result
           ASCII. */
        out[n++] = (isalnum(c) || c == '.' || c == '-' || c == '_') && c < 0x80 ? (char)c : '_';
    }
    /* A size of 0 writes nothing at all. */
    if (size)
        out[n] = '\0';
}
