/* libFuzzer target: the drive monitor's SMART page walk, rated P/E cycles,
 * flash type, health, and a first workload and lifetime on any page. Input: 1 byte of family choice, then
 * the 512-byte page (shorter input is padded with zeros). */
#include "discovery.h"
#include "dsclock.h"
#include "health.h"

#ifdef NDEBUG
#error "this target checks with assert(): build it without NDEBUG"
#endif
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static ini_doc hist;

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned char page[512] = {0};

    if (size < 1)
        return 0;
    memset(&devInfo[0], 0, sizeof devInfo[0]);
    devInfo[0].family[data[0] % FAMILY_FLAGS] = 1;
    memcpy(page, data + 1, size - 1 < sizeof page ? size - 1 : sizeof page);
    memcpy(devInfo[0].smartVer, page + 388, 2);
    SmartLogParser(0, page);
    assert(devInfo[0].attrCount >= 0 && devInfo[0].attrCount <= MAX_SMART_ATTRS);
    assert(devInfo[0].ratedPE >= 0);
    for (int i = 0; i < devInfo[0].attrCount; i++)
        assert(devInfo[0].attrs[i].name != NULL);
    HealthStatusCalculate(0, page, devInfo[0].avgErase, devInfo[0].ratedPE, devInfo[0].protectMode);
    assert(healthStatus[0].percentage >= 0 && healthStatus[0].percentage <= 100);
    /* a first computation of the counters, on a history held in memory */
    memset(&hist, 0, sizeof hist);
    ds_stamp = 1709629650;
    snprintf(devInfo[0].serial, sizeof devInfo[0].serial, "F1");
    WorkLoadCalculate(&hist, 0, (double)devInfo[0].sectorsWritten);
    if (devInfo[0].avgErase <= (unsigned long long)devInfo[0].ratedPE) {
        LifeTimeCalculate(&hist, 0, devInfo[0].avgErase, devInfo[0].ratedPE, devInfo[0].powerOnHours);
        assert(lifetimeStatus[0].lifetime >= 0 && lifetimeStatus[0].lifetime <= LIFETIME_CAP);
        assert(lifetimeStatus[0].percentage >= 0 && lifetimeStatus[0].percentage <= 100);
    }
    return 0;
}
