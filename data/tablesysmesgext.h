#pragma once

#include "databasebase.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// One row of `systemMessagesExt`, and also the filter of
// TableSysMesgExt::getMessages, where -1, a null time and an empty text mean
// "any".
struct TSME_MESG_STRUCT
{
    int nId = -1;
    QDateTime qdtTime;     // local time when read
    int nLevel = -1;       // SYS_MSG_SEVERITY
    int nModule = -1;      // SYS_MSG_MODULE
    int nState = -1;       // SYS_MSG_STATE
    int nMsgId = -1;       // SYS_MSG_ID
    int nElement = -1;     // -1 for NULL
    QString strText;
    int nPending = -1;
    int nIotSynced = -1;
};

// How getMessages compares the filter's time with `time`.
enum TSME_TIME_MATCH_ENUM {
    TSME_TIME_NONE = -1,   // no time condition
    TSME_TIME_BEFORE = 0,  // time < t
    TSME_TIME_EQUAL = 1,   // time = t (also any value but -1, 0 and 2)
    TSME_TIME_AFTER = 2,   // time > t
};

// Table class of `systemMessagesExt`, the rows behind the extended
// system-message log (SystemMessagesExt); the connectivity agent reads the
// same table and sends the rows whose `iot_synced` is 0.
//
// Times are stored as Unix seconds (UTC). Every value is bound into its
// statement, so quotes in controller texts or port names are stored as they
// are. Statements run on the calling thread's connection and wait out a
// locked database (SqlQuery).
class TableSysMesgExt : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableSysMesgExt(QObject* parent = nullptr);

    static const QString tableName;

    // Brings the table up to the defaults database.
    static bool initializeTable();

    // Stores a row; the id of the new row, or -1. A negative element is
    // stored as NULL; no time or a null time stores the current time.
    int insertMessage(int nLevel, int nModule, int nState, int nMsgId, int nElement, int nPending,
                      const QString& strText, int nIotSynced, const QDateTime* pqdtTime);
    int insertMessage(TSME_MESG_STRUCT& sMesg);

    // Deletes the non-pending rows older than qdtBefore, never those at or
    // before 1 January 2018 00:00 local time; the number deleted, or -1.
    int removeMessages(const QDateTime& qdtBefore);
    // Do nothing and return 0.
    int removeMessages(TSME_MESG_STRUCT& sFilter, TSME_TIME_MATCH_ENUM eMatch);
    int removeMessages(QVector<int>& vIds);

    // Clears the pending flag of the rows of a message id: of one element
    // (0 or more) or of all (-1), and with a time only of the rows not later
    // than it.
    void clearPending(int nMsgId, int nElement, const QDateTime* pqdtTime);

    // The rows that match the filter, newest first.
    QVector<TSME_MESG_STRUCT> getMessages(TSME_MESG_STRUCT& sFilter, TSME_TIME_MATCH_ENUM eMatch);

    // Unix seconds (UTC) of a time, as stored.
    static qint64 toStored(const QDateTime& time);
};
