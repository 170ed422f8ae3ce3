/*
 * Records controller results by posting jobs to the store worker: each public method captures what
 * it needs by value on the calling thread and hands a lambda to write(), which runs it against the
 * worker's own message log and controller table. The jobs run in posting order, so the table ends
 * with the newest of each value. The recorder keeps two pieces of state: the system type, which
 * decides how versions and the error log are written, and the last clock offset, which checkClock
 * compares against. saveConfig also updates UiConfig's barrel count directly, on the calling
 * thread, before posting its write.
 */
#include "zemlorecorder.h"

#include "storeworker.h"
#include "systemmessagesext.h"
#include "tabledictionary.h"
#include "tablezemlo.h"
#include "uiconfig.h"
#include "zemlostatus.h"

#include <QDebug>

#include <functional>

namespace {

using E = ZemloEnums;

constexpr int kSevInfo = 2;
constexpr int kMesgModuleStart = 2;
constexpr int kMesgRtc = 7500;

// The objects the writes go through, made in the store worker's thread on
// its first job and kept for the program's life.
struct WorkerObjects
{
    SystemMessagesExt log;
    TableZemlo table;
};

// Only jobs posted by write() call this, so the objects are made inside the store worker's thread
// on its first job. The heap object is not deleted here and lasts for the rest of the program.
WorkerObjects& workerObjects()
{
    static WorkerObjects* objects = new WorkerObjects;
    return *objects;
}

// The results are handled on the GUI thread, which then publishes the
// merchandiser state: a write waiting there for another program's lock
// would hold that state back as long as the lock lasts. So every write goes
// to the store worker, in the order of the results.
void write(const QString& what, std::function<void(WorkerObjects&)> job)
{
    // Every job captures its data by value, since the caller's copies may change or go away before
    // the worker runs the job.
    StoreWorker::post(what, [job] { job(workerObjects()); });
}

} // namespace

ZemloRecorder::ZemloRecorder(int systemType)
    : m_systemType(systemType)
{
}

void ZemloRecorder::log(int severity, int mesgId, int element, const QString& text)
{
    // The ints are converted to the log's enum types only inside the job; the captured copies keep
    // the values until then.
    write(QStringLiteral("controller event %1").arg(mesgId), [severity, mesgId, element, text](WorkerObjects& o) {
        o.log.logEvent(SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM, SysMsgsEnums::SYS_MSG_SEVERITY(severity),
                       SysMsgsEnums::SYS_MSG_ID(mesgId), element, text);
    });
}

void ZemloRecorder::moduleStart()
{
    // Element -1 is the value the other machine-wide messages use, where barrel messages carry the
    // barrel number.
    log(kSevInfo, kMesgModuleStart, -1);
}

void ZemloRecorder::saveTotal(int total, quint32 value)
{
    write(QStringLiteral("controller total %1").arg(total),
          [total, value](WorkerObjects& o) { o.table.saveTotal(total, value); });
}

void ZemloRecorder::saveVersions(const ZEMLO_VERSIONS_CLASS& v)
{
    // The choice is made here on the calling thread: a ZEMLO system stores the fixed text n/i for
    // the status board instead of the reported version.
    const QString status = m_systemType == UiConfig::ZEMLO ? QStringLiteral("n/i") : v.statusBoard;
    write(QStringLiteral("controller versions"), [v, status](WorkerObjects& o) {
        o.table.saveConfig(ZCFG_SW_MTR, v.motorBoard);
        o.table.saveConfig(ZCFG_SW_IO, v.ioBoard);
        o.table.saveConfig(ZCFG_SW_LCD, v.uiBoard);
        o.table.saveConfig(ZCFG_SW_STAT, status);
    });
}

void ZemloRecorder::checkClock(const QDateTime& controller)
{
    if (!controller.isValid()) {
        qDebug() << "zemloControl:: ZCE_GET_RT_CLOCK invalid controller clock";
        return;
    }
    // Positive when the controller runs ahead of us: controller 10:00:07 against our 10:00:00
    // gives 7.
    const qint64 offset = QDateTime::currentDateTime().secsTo(controller);
    const std::optional<qint64> previous = m_clockOffset;
    // Stored before the comparison, so the next reading compares with this one and a single jump
    // is reported once, not on every later reading.
    m_clockOffset = offset;
    qDebug().noquote() << "zemloControl:: ZCE_GET_RT_CLOCK " + controller.toString(Qt::ISODate)
            + ", offset = " + QString::number(offset);
    // The first valid reading only sets the offset. With previous 7 and now 13 the difference 6
    // exceeds 5 and is logged; a difference of exactly 5 is not. A change of our own clock shifts
    // the offset just the same.
    if (previous && qAbs(offset - *previous) > 5) {
        // The logged text is the controller time in epoch seconds, a comma, then the new offset.
        const QString text =
            QString::number(controller.toSecsSinceEpoch()) + QLatin1Char(',') + QString::number(offset);
        write(QStringLiteral("controller clock jump"), [text](WorkerObjects& o) {
            o.log.logMessage(SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM, SysMsgsEnums::SM_SEV_CRITICAL,
                             SysMsgsEnums::SM_STATE_EVENT, SysMsgsEnums::SYS_MSG_ID(kMesgRtc), text, nullptr);
        });
    }
}

void ZemloRecorder::saveConfig(const ZEMLO_CONFIG_CLASS& c)
{
    write(QStringLiteral("controller configuration"), [c](WorkerObjects& o) {
        o.table.saveConfig(ZCFG_BRL_CNT, c.numBarrels);
        o.table.saveConfig(ZCFG_CMP_CNT, c.numCompressors);
        // QVector::value gives false or 0 for a missing index, so a configuration with fewer
        // compressors or motors still writes every row, the missing ones as 0.
        o.table.saveConfig(ZCFG_C1_LO_ON, int(c.compLowSensEn.value(0)));
        o.table.saveConfig(ZCFG_C2_LO_ON, int(c.compLowSensEn.value(1)));
        o.table.saveConfig(ZCFG_C1_HI_ON, int(c.compHighSensEn.value(0)));
        o.table.saveConfig(ZCFG_C2_HI_ON, int(c.compHighSensEn.value(1)));
        const ZEMLO_CONFIG_ENUM motors[] = {ZCFG_MTR1_TYPE, ZCFG_MTR2_TYPE, ZCFG_MTR3_TYPE, ZCFG_MTR4_TYPE};
        const ZEMLO_CONFIG_ENUM viscosities[] = {ZCFG_VISC_SET_1, ZCFG_VISC_SET_2, ZCFG_VISC_SET_3, ZCFG_VISC_SET_4};
        for (int i = 0; i < 4; ++i)
            o.table.saveConfig(motors[i], c.motorType.value(i));
        for (int i = 0; i < 4; ++i)
            o.table.saveConfig(viscosities[i], c.viscositySetPoint.value(i));
    });
    UiConfig* config = UiConfig::getInstance();
    // A barrel count equal to UiConfig's is neither applied nor written again; only a differing
    // one in 1 to 4 reaches setNumBarrels.
    if (c.numBarrels != config->getNumBarrels()) {
        // Only a barrel count a dispenser can have reaches the pages.
        if (c.numBarrels < 1 || c.numBarrels > 4) {
            qWarning() << "ZCE_GET_CONFIG num barrels not applied, out of range:" << c.numBarrels;
        } else {
            qDebug() << "ZCE_GET_CONFIG num barrels changed:" << c.numBarrels;
            config->setNumBarrels(c.numBarrels);
            // What UiConfig::saveToDb stores, written by the store worker.
            const bool gradient = config->mainGradient();
            const int barrels = c.numBarrels;
            write(QStringLiteral("barrel count"), [gradient, barrels](WorkerObjects&) {
                TableDictionary dictionary;
                // The && stops at the first failed write, so numBarrels is not written when
                // mainGradient fails, and saved then reports false.
                const bool saved = TableDictionary::setDictionaryValue(QStringLiteral("mainGradient"), gradient)
                    && TableDictionary::setDictionaryValue(QStringLiteral("numBarrels"), barrels);
                qDebug() << "System config saved to DB:" << saved;
            });
        }
    }
}

void ZemloRecorder::saveOption(const ZEMLO_OPTION_CLASS& o)
{
    write(QStringLiteral("controller options"), [o](WorkerObjects& w) {
        w.table.saveConfig(ZCFG_TEMP_TYPE, o.tempFormat);
        w.table.saveConfig(ZCFG_DATE_TYPE, o.dateFormat);
        w.table.saveConfig(ZCFG_TIME_TYPE, o.timeFormat);
        w.table.saveConfig(ZCFG_POS_ON, o.merchLight);
        const ZEMLO_CONFIG_ENUM types[] = {ZCFG_B1_TYPE, ZCFG_B2_TYPE, ZCFG_B3_TYPE, ZCFG_B4_TYPE};
        // As in saveConfig, a missing syrup type writes the default value of QVector::value.
        for (int i = 0; i < 4; ++i)
            w.table.saveConfig(types[i], o.syrupType.value(i));
    });
}

void ZemloRecorder::logErrorLog(const QVector<ZEMLO_ERROR_CLASS>& log)
{
    QVector<SYS_MESG_STRUCT> messages;
    for (const ZEMLO_ERROR_CLASS& entry : log) {
        // A status communication error is logged only on a ZEMLOGATEWAY system; on every other
        // type its entries are dropped.
        if (entry.error == E::ZERR_STATUS_COMM && m_systemType != UiConfig::ZEMLOGATEWAY)
            continue;
        const ZemloStatus::ErrorMessage id = ZemloStatus::errorMessage(entry.error);
        SYS_MESG_STRUCT message;
        message.time = QDateTime();
        message.severity = SysMsgsEnums::SM_SEV_CRITICAL;
        message.module = SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM;
        message.mesgId = SysMsgsEnums::SYS_MSG_ID(id.mesgId);
        message.element = id.element;
        message.state = SysMsgsEnums::SM_STATE_ACTIVE;
        // The message text is the set time in epoch seconds; the resolved message below carries
        // the clear time the same way.
        message.text = QString::number(entry.setTime.toSecsSinceEpoch());
        messages << message;
        // An entry that has been cleared gives a second message with the same id and element but
        // state resolved, so one cleared entry yields two messages.
        if (!entry.clearTime.isNull()) {
            message.state = SysMsgsEnums::SM_STATE_RESOLVED;
            message.text = QString::number(entry.clearTime.toSecsSinceEpoch());
            messages << message;
        }
    }
    // Nothing is posted when every entry was skipped or the log is empty.
    if (messages.isEmpty())
        return;
    write(QStringLiteral("controller error log"), [messages](WorkerObjects& o) {
        for (SYS_MESG_STRUCT m : messages)
            o.log.logUniqueMesg(m);
    });
}
