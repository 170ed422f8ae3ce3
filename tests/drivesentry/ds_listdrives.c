/* ds-listdrives: finds the drives through the Linux drive layer and prints
 * one line per supported drive: node, letter index, family flags, serial,
 * SMART version, capacity. A helper of the emulated-drive tests. */
#include "discovery.h"
#include "dsclock.h"

#include <stdio.h>

int main(void)
{
    ds_stamp_renew();
    FindDevice();
    for (int i = 0; i < phycnt; i++) {
        printf("%s %d flags=", devInfo[i].node, devInfo[i].physical);
        for (int f = 0; f < FAMILY_FLAGS; f++)
            if (devInfo[i].family[f])
                printf("%d,", f);
        printf(" serial=[%s] smart=%s capacity=%llu temp=%d\n", devInfo[i].serial, devInfo[i].smartVer,
               devInfo[i].capacity, devInfo[i].temperature);
    }
    printf("count=%d\n", phycnt);
    return 0;
}
