/* Drive discovery, IDENTIFY texts and the SMART page, on simulated drives. */
#include "discovery.h"
#include "drivesim.h"
#include "dsclock.h"
#include "dsfixture.h"
#include "dstest.h"

#include <errno.h>

/* Puts a simulated drive on /dev/sd<letter> with pages built from f. d.sectors is set on its own
   because it is the size the device itself reports, while words 60-61 hold only the low 32 bits. */
static void add(char letter, const ds_fixture *f)
{
    ds_sim_drive d;
    char node[16];

    snprintf(node, sizeof node, "/dev/sd%c", letter);
    ds_sim_init(&d, node);
    ds_fx_identify(f, d.identify);
    ds_fx_smart(f, d.smart);
    d.sectors = f->sectors;
    ds_sim_add(&d);
}

/* One drive on sda; 1 when it was kept. */
static int find_one(const ds_fixture *f)
{
    /* The reset clears drives left from an earlier case, which would otherwise add to phycnt. A
       case passes only if discovery succeeds and keeps exactly this one drive. */
    ds_sim_reset();
    add('a', f);
    return FindDevice() && phycnt == 1;
}

static void families(void)
{
    /* Each firmware revision is paired with the single family flag discovery should set, or with
       -1 when the drive must be rejected. Some revisions share a flag, and some differ from a kept
       one only in the last character. */
    static const struct {
        const char *rev;
        int flag; /* -1 unsupported */
    } cases[] = {
        {"KVTA0101", 0}, {"KVTB0000", 1}, {"KVTC0000", 2}, {"KVTD0000", 3}, {"KVTE0000", 4}, {"KVTF0000", 5},
        {"KVTG0000", 6}, {"KVTH0000", 6}, {"KVTJ0000", 7}, {"KVTK0000", 8}, {"KVMC001A", 12}, {"KVMC001B", 9},
        {"KVM00001", 9}, {"KVC00001", 12}, {"ZQQ00001", 13}, {"KVP00001", 13}, {"627315AB", 13},
        {"839502.4", 10}, {"839502.5", -1}, {"KVTZ0000", -1}, {"XQ12ABCD", -1}, {"62731", -1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_fixture f;
        int set = 0;

        ds_fx_default(&f);
        f.firmware = cases[i].rev;
        /* A kept drive must match a non-negative flag and a rejected one -1. Rejected cases skip
           the flag check because devInfo then holds no entry for this drive. */
        CHECK_CASE(find_one(&f) == (cases[i].flag >= 0), cases[i].rev);
        if (cases[i].flag < 0)
            continue;
        /* Summing every FAMILY_FLAGS entry makes sure exactly one flag is set, not merely the
           expected one. */
        for (int k = 0; k < FAMILY_FLAGS; k++)
            set += devInfo[0].family[k];
        CHECK_CASE(set == 1 && devInfo[0].family[cases[i].flag], cases[i].rev);
    }
}

/* The SMART version comes from page bytes 388-389. The table expects 1.9 and 0.0 to be rejected
   and 2.0, 2.1 and 3.0 to be kept. */
static void smart_versions_and_faults(void)
{
    static const struct {
        char major, minor;
        int kept;
    } vers[] = {{'1', '9', 0}, {'2', '0', 1}, {'2', '1', 1}, {'3', '0', 1}, {'0', '0', 0}};
    ds_fixture f;
    ds_sim_drive d;

    for (size_t i = 0; i < sizeof vers / sizeof vers[0]; i++) {
        ds_fx_default(&f);
        f.smart_major = vers[i].major;
        f.smart_minor = vers[i].minor;
        CHECK(find_one(&f) == vers[i].kept);
    }
    /* identify or SMART failing, or a node that does not open: skipped */
    for (int fault = 0; fault < 3; fault++) {
        /* Each pass makes a different step fail on /dev/sdb: IDENTIFY, the SMART read, then the
           open. The drive must be skipped entirely, leaving phycnt at 0 rather than a partial
           entry. */
        ds_fx_default(&f);
        ds_sim_reset();
        ds_sim_init(&d, "/dev/sdb");
        ds_fx_identify(&f, d.identify);
        ds_fx_smart(&f, d.smart);
        d.sectors = f.sectors;
        if (fault == 0)
            d.fail_identify = EIO;
        else if (fault == 1)
            d.fail_smart = EIO;
        else
            d.fail_open = EACCES;
        ds_sim_add(&d);
        CHECK(!FindDevice());
        CHECK_EQ(phycnt, 0);
    }
    /* SMART ENABLE failing is not checked */
    ds_sim_reset();
    /* f still holds the default drive from the last fault pass. With only SMART ENABLE failing,
       the drive is kept and the enable is tried exactly once. */
    ds_sim_init(&d, "/dev/sdc");
    ds_fx_identify(&f, d.identify);
    ds_fx_smart(&f, d.smart);
    d.fail_enable = EIO;
    ds_sim_add(&d);
    CHECK(FindDevice());
    CHECK_STR(devInfo[0].node, "/dev/sdc");
    /* physical is the node letter's index from a, so sdc gives 2. */
    CHECK_EQ(devInfo[0].physical, 2);
    CHECK_EQ(ds_sim_smart_enables, 1);
}

static void rated_cycles_and_flash(void)
{
    /* For kinds 1 and 3, byte 403 alone chooses the rated figure, 60000 or 30000. Otherwise the
       flash text follows the rated count: up to 10000 is MLC, 10001 to 30000 is SLC-Lite and above
       30000 is SLC. In the clamp rows, 21474837 x 100 = 2147483700, just over 2147483647. */
    static const struct {
        const char *fw;
        unsigned pe;
        unsigned char kind;
        int rated;
        const char *flash;
    } cases[] = {
        {"KVTA0101", 3, 1, 60000, "SLC"},          /* 300 after x 100: byte 403's default */
        {"KVTA0101", 3, 3, 30000, "SLC-Lite"},
        {"KVTA0101", 3, 2, 3000, "MLC"},
        {"KVTA0101", 3, 0, 3000, "MLC"},
        {"KVTA0101", 5, 0, 3000, "MLC"},           /* 500 is still replaced */
        {"KVTA0101", 6, 0, 600, "MLC"},
        {"ZQQ00001", 300, 0, 3000, "MLC"},          /* no x 100 for flag 13 */
        {"ZQQ00001", 30001, 0, 30001, "SLC"},
        {"ZQQ00001", 10000, 0, 10000, "MLC"},
        {"ZQQ00001", 10001, 0, 10001, "SLC-Lite"},
        {"ZQQ00001", 30000, 0, 30000, "SLC-Lite"},
        {"KVTA0101", 0xFFFFFFFFu, 0, 2147483647, "SLC"}, /* wide product, clamped */
        {"KVTA0101", 21474837u, 0, 2147483647, "SLC"},
        {"ZQQ00001", 0x80000000u, 0, 2147483647, "SLC"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_fixture f;
        char name[64];

        ds_fx_default(&f);
        f.firmware = cases[i].fw;
        f.pe = cases[i].pe;
        f.pe_kind = cases[i].kind;
        /* The name carries revision, cycle value and kind, so a failing row can be told apart in
           the output. */
        snprintf(name, sizeof name, "%s pe %u kind %u", cases[i].fw, cases[i].pe, cases[i].kind);
        CHECK_CASE(find_one(&f), name);
        CHECK_CASE(devInfo[0].ratedPE == cases[i].rated, name);
        CHECK_CASE(strcmp(devInfo[0].flash, cases[i].flash) == 0, name);
    }
}

static void identify_texts(void)
{
    /* Each row sets IDENTIFY words 76, 82, 83, 128 and 169 and gives the expected feature,
       security and SATA texts. The last row expects "LBA48, Trim, " with its trailing separator,
       so the texts are compared exactly as built. */
    static const struct {
        unsigned short w76, w82, w83, w128, w169;
        const char *feature, *security, *sata;
    } cases[] = {
        {0x0108, 0x0003, 0x0400, 0x000E, 1, "NCQ, LBA48, Trim, SMART", "EnableLockedFrozen", "SATA 6.0Gbps"},
        {0x0004, 0x0002, 0, 0x0002, 0, "", "Enable", "SATA 3.0Gbps"},
        {0x0002, 0x0003, 0, 0x000A, 0, "SMART", "EnableFrozen", "SATA 1"},
        {0x0000, 0x0002, 0, 0x0000, 0, "", "Disable", "Unknow"},
        {0x0000, 0x0001, 0, 0x000E, 0, "SMART", "No Support Security", "Unknow"},
        {0x000E, 0x0000, 0x0400, 0, 1, "LBA48, Trim, ", "No Support Security", "SATA 6.0Gbps"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ds_fixture f;

        ds_fx_default(&f);
        f.w76 = cases[i].w76;
        f.w82 = cases[i].w82;
        f.w83 = cases[i].w83;
        f.w128 = cases[i].w128;
        f.w169 = cases[i].w169;
        CHECK(find_one(&f));
        CHECK_STR(devInfo[0].feature, cases[i].feature);
        CHECK_STR(devInfo[0].security, cases[i].security);
        CHECK_STR(devInfo[0].sata, cases[i].sata);
    }
    /* texts and capacity: LBA48 takes the device size, else words 60-61 */
    ds_fixture f;
    ds_fx_default(&f);
    /* The model fills its 40 bytes and the serial its 20 with no blank left, so both must come
       back whole, with nothing added or cut. */
    f.model = "A MODEL NAME THAT FILLS ALL FORTY CHARS!";
    f.serial = "SERIAL-0123456789ABC";
    /* Over 32 bits: with the default word 83, capacity is the full device size times 512. Once
       word 83 is cleared, capacity falls back to words 60-61, which hold only 0xFFFFFFFF. */
    f.sectors = 0x1FFFFFFFFULL; /* over 32 bits */
    CHECK(find_one(&f));
    CHECK_STR(devInfo[0].model, "A MODEL NAME THAT FILLS ALL FORTY CHARS!");
    CHECK_STR(devInfo[0].serial, "SERIAL-0123456789ABC");
    CHECK_STR(devInfo[0].firmware, "KVTA0101");
    CHECK(devInfo[0].capacity == 0x1FFFFFFFFULL * 512);
    f.w83 = 0;
    CHECK(find_one(&f));
    CHECK(devInfo[0].capacity == 0xFFFFFFFFULL * 512);
    f.serial = "S1";
    CHECK(find_one(&f));
    /* A short serial keeps its blank padding: 2 characters plus 18 blanks. */
    CHECK_STR(devInfo[0].serial, "S1                  ");
}

static void attribute_walk(void)
{
    ds_fixture f;

    ds_fx_default(&f);
    CHECK(find_one(&f));
    /* The expected figures are raw values from the default table: ids 9, 12 and 194 give 1200, 57
       and 35. */
    CHECK_EQ(devInfo[0].attrCount, 13);
    CHECK_EQ(devInfo[0].temperature, 35);
    CHECK_EQ(devInfo[0].powerLoss, 3);
    CHECK_EQ(devInfo[0].powerCycles, 57);
    CHECK_EQ(devInfo[0].powerOnHours, 1200);
    CHECK(devInfo[0].sectorsWritten == 2048000);
    CHECK(devInfo[0].avgErase == 30);
    /* Attribute names end in a tab, and the comparison includes it. */
    CHECK_STR(devInfo[0].attrs[0].name, "Power on Hours\t");
    CHECK_STR(devInfo[0].attrs[12].name, "Total Sectors of Write\t");

    /* no 194: -100; 192 then 231: 231's value; 7-byte raw; 194 takes 2 bytes; unknown ids skipped */
    f.attr_count = 0;
    /* Five entries are written and 4 are counted. For this page the expected health status is
       ALERT. */
    f.attrs[f.attr_count++] = (ds_fx_attr){1, 77};
    f.attrs[f.attr_count++] = (ds_fx_attr){192, 5};
    f.attrs[f.attr_count++] = (ds_fx_attr){231, 90};
    f.attrs[f.attr_count++] = (ds_fx_attr){241, 0x00FFEEDDCCBBAA99ULL};
    f.attrs[f.attr_count++] = (ds_fx_attr){167, 7};
    CHECK(find_one(&f));
    CHECK_EQ(devInfo[0].temperature, -100);
    CHECK_EQ(devInfo[0].powerLoss, 90);
    CHECK(devInfo[0].sectorsWritten == 0x00FFEEDDCCBBAA99ULL);
    CHECK_EQ(devInfo[0].attrCount, 4);
    CHECK_EQ(devInfo[0].protectMode, 7);
    CHECK_STR(healthStatus[0].status, "ALERT");

    f.attr_count = 0;
    f.attrs[f.attr_count++] = (ds_fx_attr){231, 90};
    f.attrs[f.attr_count++] = (ds_fx_attr){192, 5};
    /* With 231 before 192 the result is 5, and with 192 before 231 it was 90, so of the two
       entries the later one wins. */
    f.attrs[f.attr_count++] = (ds_fx_attr){194, 0x44332211ULL};
    CHECK(find_one(&f));
    CHECK_EQ(devInfo[0].powerLoss, 5);
    /* Raw 0x44332211 yields 0x2211: temperature takes only the low two bytes. */
    CHECK_EQ(devInfo[0].temperature, 0x2211);

    /* a page without id 0: the walk stops after 30 entries */
    ds_fx_default(&f);
    f.attr_count = 0;
    /* With no attributes and no_terminator set, every slot holds id 9. The count of 30 therefore
       comes from the walk's own limit, not from a zero id. */
    f.no_terminator = 1;
    CHECK(find_one(&f));
    CHECK_EQ(devInfo[0].attrCount, 30);
}

/* Every node from /dev/sda to /dev/sdz holds a supported drive: all are found. */
static void every_letter(void)
{
    ds_fixture f;

    ds_sim_reset();
    ds_fx_default(&f);
    for (char c = 'a'; c <= 'z'; c++) {
        char serial[8];
        /* The serial buffer is reused on each pass. ds_fx_identify copies it into the block inside
           add, so the pointer only has to live during that call. */
        snprintf(serial, sizeof serial, "D%c", c);
        f.serial = serial;
        add(c, &f);
    }
    CHECK(FindDevice());
    CHECK_EQ(phycnt, 26);
    CHECK_STR(devInfo[0].node, "/dev/sda");
    CHECK_STR(devInfo[6].node, "/dev/sdg");
    CHECK_STR(devInfo[25].node, "/dev/sdz");
    CHECK_EQ(devInfo[25].physical, 25);
    /* Two characters plus 18 blanks of padding. */
    CHECK_STR(devInfo[25].serial, "Dz                  ");
    /* the drives are kept in letter order, skipping one that is not supported */
    ds_sim_reset();
    /* sda stays empty and sdc has a rejected revision, so only sdb and sdz are kept. sdz lands at
       devInfo[1] with physical 25, which is its letter, not its place in the list. */
    f.serial = "X";
    add('b', &f);
    f.firmware = "XQ12ABCD";
    add('c', &f);
    f.firmware = "KVTB0000";
    add('z', &f);
    CHECK(FindDevice());
    CHECK_EQ(phycnt, 2);
    CHECK_STR(devInfo[1].node, "/dev/sdz");
    CHECK_EQ(devInfo[1].physical, 25);
}

int main(void)
{
    const char *dir = ds_test_dir();

    /* The simulated drive operations are installed before any discovery call. Every group resets
       the simulated drives before adding its own, so no drive carries over between groups. */
    ds_drive_use(&ds_sim_ops);
    ds_stamp_renew();
    families();
    smart_versions_and_faults();
    rated_cycles_and_flash();
    identify_texts();
    attribute_walk();
    every_letter();
    ds_rm_dir(dir);
    DS_TEST_END();
}
