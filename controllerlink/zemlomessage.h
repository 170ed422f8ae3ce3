#pragma once

// The request and result record of the controller worker, shared by the
// controller API, the worker and its state machine.

#include "zemloenums.h"
#include "zemlorecords.h"

#include <QDateTime>
#include <QMetaType>
#include <QSharedPointer>
#include <QVector>

// Command of a request; also the index of its handler in the worker's
// dispatch table, and the identifier of a sequence the worker runs for it.
enum ZEMLO_COMMAND_ENUM : qint32 {
    ZCE_NONE = 0,
    ZCE_OPEN = 1,
    ZCE_CLOSE = 2,
    ZCE_GET_VERSION = 3,
    ZCE_SET_FACTORY_MODE = 4,
    ZCE_GET_RT_CLOCK = 5,
    ZCE_SET_RT_CLOCK = 6,
    ZCE_GET_FREQ_VOLT = 7,
    ZCE_GET_COMPRESSOR_SENSOR = 8,
    ZCE_GET_STATUS = 9,
    ZCE_GET_STATE = 10,
    ZCE_GET_CONFIG = 11,
    ZCE_SET_CONFIG = 12,
    ZCE_GET_OPTION = 13,
    ZCE_SET_OPTION = 14,
    ZCE_GET_ERRORS = 15,
    ZCE_GET_ERROR_LOG = 16,
    ZCE_CLEAR_ERROR_LOG = 17,
    ZCE_SEND_COMMAND = 18,
    ZCE_GET_BARREL_DATA = 19,
    ZCE_GET_TOTAL = 20,
    ZCE_SET_SCREEN = 21,
    ZCE_REFRESH_SCREEN = 22,
    ZCE_PRESS_KEY = 23,
    ZCE_GET_MERCH_STATUS = 24,
    ZCE_RESET_ERRORS = 25,
    ZCE_SET_BARREL = 26,
    ZCE_SET_DEFROST = 27,
    ZCE_SET_SPIN = 28,
    ZCE_SET_PURGE = 29,
    ZCE_SET_FILL = 30,
    ZCE_SET_BRIX = 31,
    ZCE_GET_ALL_CONFIG = 32,
    ZCE_SET_ALL_CONFIG = 33,
    ZCE_CAL_MOTOR = 34,
    ZCE_GET_ENH_STATUS = 35,
};

// One request and, once the worker has run it, its result. The creator sets
// the command and the arguments it uses; the worker sets the flags and puts
// fresh result records into the slots. A record always travels inside a
// SHARED_ZEMLO_MESSAGE and is freed with the last pointer to it.
//
// Every record carries an identity of its own (nRequestId), used inside the
// program only: a result is matched to its request by it, never by the
// command. A copy is a new request with its own identity.
struct ZEMLO_MESSAGE_STRUCT
{
    ZEMLO_MESSAGE_STRUCT();
    ZEMLO_MESSAGE_STRUCT(const ZEMLO_MESSAGE_STRUCT& other);
    // Copies every field but the identity.
    ZEMLO_MESSAGE_STRUCT& operator=(const ZEMLO_MESSAGE_STRUCT& other);

    // A fresh request: empty result slots, cleared fields, a new identity.
    static QSharedPointer<ZEMLO_MESSAGE_STRUCT> create(ZEMLO_COMMAND_ENUM command);
    // A fresh request with this record's command and arguments.
    QSharedPointer<ZEMLO_MESSAGE_STRUCT> requestCopy() const;

    ZEMLO_COMMAND_ENUM eCommand = ZCE_NONE;
    bool bSuccess = false;
    bool bConnected = false;
    QSharedPointer<ZEMLO_VERSIONS_CLASS> spVersions;
    QSharedPointer<QDateTime> spRtc;
    QSharedPointer<ZEMLO_FREQ_VOLT_CLASS> spFreqVolt;
    QSharedPointer<ZEMLO_COMP_CLASS> spCompSensors;
    QSharedPointer<ZEMLO_STATUS_CLASS> spStatus;
    QSharedPointer<ZEMLO_STATE_CLASS> spState;
    QSharedPointer<ZEMLO_CONFIG_CLASS> spConfig;
    QSharedPointer<ZEMLO_OPTION_CLASS> spOption;
    QSharedPointer<QVector<ZemloEnums::ZEMLO_ERROR_ENUM>> spErrors;
    QSharedPointer<QVector<ZEMLO_ERROR_CLASS>> spErrorLog;
    QSharedPointer<ZEMLO_COMMAND_STRUCT> spCommand; // no code fills or reads it
    QSharedPointer<QVector<ZEMLO_BARREL_DATA_CLASS>> spBarrelData;
    QSharedPointer<MERCH_STATUS_CLASS> spMerchStatus;
    ZemloEnums::ZEMLO_SCREEN_ENUM eScreen = ZemloEnums::ZSE_INITIALIZATION;
    ZemloEnums::ZEMLO_KEY_ENUM eKey = ZemloEnums::ZKE_NO_KEY;
    bool bFactoryMode = false;
    int nBarrel = 0;          // barrel index, 0 for the first barrel
    bool bOn = false;
    ZemloEnums::ZEMLO_TOTALS_ENUM eTotal = ZemloEnums::ZTE_POWER_ON_TIME;
    quint32 ulTotalValue = 0;

    quint64 nRequestId;       // identity inside the program; never stored or sent
};

typedef QSharedPointer<ZEMLO_MESSAGE_STRUCT> SHARED_ZEMLO_MESSAGE;
Q_DECLARE_METATYPE(SHARED_ZEMLO_MESSAGE)
