/*
 * Compares the configurations field by field. The lists compare by size and content, so an empty
 * list differs from a filled one.
 */
#include "zemlorecords.h"

bool ZEMLO_CONFIG_CLASS::operator==(const ZEMLO_CONFIG_CLASS& other) const
{
    return numBarrels == other.numBarrels
        && numCompressors == other.numCompressors
        && compLowSensEn == other.compLowSensEn
        && compHighSensEn == other.compHighSensEn
        && motorType == other.motorType
        && viscositySetPoint == other.viscositySetPoint;
}
