/* Drivesentry: health, lifetime and workload of the solid-state drives. */
#include "drivesentry.h"

int main(int argc, char **argv)
{
    return ds_main(argc, argv);
}
