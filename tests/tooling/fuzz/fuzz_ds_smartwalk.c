/* libFuzzer target: the drive monitor's SMART page walk, rated P/E cycles,
 * flash type and health on any page. Input: 1 byte of family choice, then
 * the 512-byte page (shorter input is padded with zeros). */
#include "discovery.h"
#include "health.h"

#ifdef NDEBUG
#error "this target checks with assert(): build it without NDEBUG"
#endif
#include <assert.h>
#include <stdint.h>
#include <string.h>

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
    return 0;
}
