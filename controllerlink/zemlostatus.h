#pragma once

// What the controller link reports about the board to the outside: the
// translation of controller states, errors and merchandiser codes into the
// ids of the extended system-message log, the merchandiser status published
// to the pour program, and the JSON status snapshot for the connectivity
// agent. Pure functions over the cached result records, so they can be
// checked without a board or a bus.

#include "zemloenums.h"
#include "zemlorecords.h"

#include <QJsonObject>
#include <algorithm>
#include <QMap>
#include <QString>
#include <QVector>

namespace ZemloStatus {

// Message ids used when a code has no row in its table.
constexpr int kUnknownSysStateMessage = 7201;  // SM_ID_ZEMLO_SYS_UNK
constexpr int kUnknownBarrelStateMessage = 7310; // SM_ID_ZEMLO_BRL_UNK
constexpr int kUnknownErrorMessage = 7000;     // SM_ID_ZEMLO_ERROR_UNK

struct ErrorMessage
{
    int mesgId = kUnknownErrorMessage;
    int element = -1; // barrel number 1 to 4, -1 for a system error
};

// The seven translation tables (fixed for the life of the process).
const QMap<int, int>& sysStateToMesg();        // ZEMLO_SYS_STATE_ENUM -> message id
const QMap<int, int>& barrelStateToMesg();     // ZEMLO_BARREL_STATE_ENUM -> message id
const QMap<int, ErrorMessage>& errorToMesg();  // ZEMLO_ERROR_ENUM -> message id, element
const QMap<int, int>& sysErrorToMerch();       // ZEMLO_ERROR_ENUM -> MERCH_SYS_STAT_ENUM
const QMap<int, int>& barrelErrorToMerch();    // ZEMLO_ERROR_ENUM -> MERCH_BRL_STAT_ENUM
const QMap<int, int>& merchSysToMesg();        // MERCH_SYS_STAT_ENUM -> message id
const QMap<int, int>& merchBarrelToMesg();     // MERCH_BRL_STAT_ENUM -> message id

// Lookups with the "unknown" id for a code without a row; errorMessage
// reports whether the code had one.
int sysStateMessage(int state);
int barrelStateMessage(int state);
ErrorMessage errorMessage(int error, bool* found = nullptr);

// The cached records the reports are made from; null for a kind not cached.
struct View
{
    const ZEMLO_FREQ_VOLT_CLASS* freqVolt = nullptr;
    const ZEMLO_COMP_CLASS* compSensors = nullptr;
    const ZEMLO_STATUS_CLASS* status = nullptr;
    const ZEMLO_STATE_CLASS* state = nullptr;
    const QVector<ZemloEnums::ZEMLO_ERROR_ENUM>* errors = nullptr;
    const QVector<ZEMLO_BARREL_DATA_CLASS>* barrelData = nullptr;
    const MERCH_STATUS_CLASS* merch = nullptr;
};

// The five codes published to the pour program.
struct MerchCodes
{
    int sys = ZemloEnums::MSS_UNKNOWN;
    int barrels[4] = {ZemloEnums::MBS_UNKNOWN, ZemloEnums::MBS_UNKNOWN, ZemloEnums::MBS_UNKNOWN,
                      ZemloEnums::MBS_UNKNOWN};
    bool operator==(const MerchCodes& o) const
    {
        return sys == o.sys && std::equal(barrels, barrels + 4, o.barrels);
    }
};

// The merchandiser status as the merchandiser link reported it, corrected
// by the controller's state, status flags and active errors. False (codes
// untouched) when no merchandiser status is cached.
bool merchCodes(const View& view, MerchCodes* codes);
// "MSS_RUN_MODE, MBS_BRL_RUN, ..." for the log.
QString merchCodesText(const MerchCodes& codes);

// The status document: one flat object of texts, "n/a" for what is not
// cached. nowUtcSecs is the "time" value.
QJsonObject snapshot(const View& view, qint64 nowUtcSecs);
// The document in compact form, as written to the snapshot socket.
QString snapshotText(const View& view, qint64 nowUtcSecs);

} // namespace ZemloStatus
