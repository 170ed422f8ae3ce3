/*
 * Gives each request record a process-wide number of its own and keeps that number across copies
 * and assignments, so results can be matched to requests. create and requestCopy build new shared
 * records, and requestCopy carries over only the command and its arguments.
 */
#include "zemlomessage.h"

#include <atomic>

namespace {

quint64 nextRequestId()
{
    // The counter is atomic, so records made on different threads get distinct numbers. The
    // numbers start at 1.
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

ZEMLO_MESSAGE_STRUCT::ZEMLO_MESSAGE_STRUCT()
    : nRequestId(nextRequestId())
{
}

// The copy takes a fresh number, and the assignment below leaves that number in place.
ZEMLO_MESSAGE_STRUCT::ZEMLO_MESSAGE_STRUCT(const ZEMLO_MESSAGE_STRUCT& other)
    : nRequestId(nextRequestId())
{
    *this = other;
}

ZEMLO_MESSAGE_STRUCT& ZEMLO_MESSAGE_STRUCT::operator=(const ZEMLO_MESSAGE_STRUCT& other)
{
    if (this == &other)
        return *this;
    const quint64 own = nRequestId;
    eCommand = other.eCommand;
    bSuccess = other.bSuccess;
    bConnected = other.bConnected;
    // The slots copy shared pointers, so both records refer to the same result objects.
    spVersions = other.spVersions;
    spRtc = other.spRtc;
    spFreqVolt = other.spFreqVolt;
    spCompSensors = other.spCompSensors;
    spStatus = other.spStatus;
    spState = other.spState;
    spConfig = other.spConfig;
    spOption = other.spOption;
    spErrors = other.spErrors;
    spErrorLog = other.spErrorLog;
    spCommand = other.spCommand;
    spBarrelData = other.spBarrelData;
    spMerchStatus = other.spMerchStatus;
    eScreen = other.eScreen;
    eKey = other.eKey;
    bFactoryMode = other.bFactoryMode;
    nBarrel = other.nBarrel;
    bOn = other.bOn;
    eTotal = other.eTotal;
    ulTotalValue = other.ulTotalValue;
    nRequestId = own;
    return *this;
}

SHARED_ZEMLO_MESSAGE ZEMLO_MESSAGE_STRUCT::create(ZEMLO_COMMAND_ENUM command)
{
    SHARED_ZEMLO_MESSAGE m = SHARED_ZEMLO_MESSAGE::create();
    m->eCommand = command;
    return m;
}

SHARED_ZEMLO_MESSAGE ZEMLO_MESSAGE_STRUCT::requestCopy() const
{
    // Flags, result slots and ulTotalValue are not copied, so the copy starts without results.
    SHARED_ZEMLO_MESSAGE m = create(eCommand);
    m->eScreen = eScreen;
    m->eKey = eKey;
    m->bFactoryMode = bFactoryMode;
    m->nBarrel = nBarrel;
    m->bOn = bOn;
    m->eTotal = eTotal;
    return m;
}
