/*
 * Builds the crew-service page's per-side brand, water, flavour and cup lists from the store,
 * turns the selected items into a valve mask, and drives each pour through the EventSignaler
 * relay. reload reads every query into locals first and replaces the lists only when the store
 * answered without a lock. A pour runs from startPour to stopPour, which is called by the page,
 * the cup timer or the hold timer. countPour then counts it, at once or, while its start is
 * unconfirmed, later from pourResult through m_waiting. Each side's timers, request numbers and
 * start state live in its Side.
 */
#include "crewservicecontroller.h"

#include "databasebase.h"
#include "poureventsignaler.h"
#include "sqlquery.h"
#include "tablecups.h"
#include "tabledictionary.h"

#include <QDebug>
#include <QTimerEvent>

namespace {

// Valve numbers that still have a bit of the 32-bit mask: syrups (brands,
// waters) sit at bit 7 + v, flavours at bit 23 + v.
constexpr quint32 kMaxSyrupValve = 24;
constexpr quint32 kMaxFlavorValve = 8;

// Reads a dictionary setting as an unsigned number; a missing or unparsable value gives 0.
quint32 unsignedSetting(const char* key)
{
    bool ok = false;
    const uint value = TableDictionary::getDictionaryValue(QString::fromLatin1(key)).trimmed().toUInt(&ok);
    return ok ? value : 0;
}

// Signed counterpart of unsignedSetting, also 0 when the value does not parse.
qint32 signedSetting(const char* key)
{
    bool ok = false;
    const int value = TableDictionary::getDictionaryValue(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The bit < 32 check keeps the shift defined, so a bit past the mask simply reads as clear.
bool bitSet(qint32 mask, quint32 bit)
{
    return bit < 32 && (quint32(mask) & (quint32(1) << bit)) != 0;
}

// One value of the syrup named `name`; the name is bound, never part of
// the SQL text.
QString syrupValue(const QString& sqlHead, const QString& name)
{
    return DatabaseBase::genericGetColumn(sqlHead + QStringLiteral("?"), QVariantList{name}).toString();
}

// The valve number stored for the syrup on one side; an empty or non-numeric column gives 0, which
// the builders treat as no valve.
quint32 sideValve(const QString& name, bool leftColumn)
{
    // The column is one of two fixed names, never taken from outside.
    const QString head = leftColumn ? QStringLiteral("SELECT leftValves FROM syrups WHERE name=")
                                    : QStringLiteral("SELECT rightValves FROM syrups WHERE name=");
    bool ok = false;
    const uint v = syrupValue(head, name).trimmed().toUInt(&ok);
    return ok ? v : 0;
}

// Each row's single column as a string, in query order.
QStringList names(const QString& sql)
{
    QStringList list;
    for (const QVariant& v : DatabaseBase::genericGetColumnList(sql))
        list << v.toString();
    return list;
}

} // namespace

CrewServiceController::CrewServiceController(QObject* parent)
    : QObject(parent)
{
    // The results come from the pour pipeline's worker thread, queued.
    connect(EventSignaler::createInstance(), &EventSignaler::pourResult, this,
            &CrewServiceController::pourResult);
}

CrewServiceController::~CrewServiceController()
{
    clearList(m_leftBrands);
    clearList(m_rightBrands);
    clearList(m_leftWaters);
    clearList(m_rightWaters);
    clearList(m_leftFlavors);
    clearList(m_rightFlavors);
    clearList(m_rightCups);
    clearList(m_leftCups);
}

// Deletion is deferred with deleteLater, so QML still holding an item does not see it freed in the
// middle of an event; the list itself is emptied at once.
void CrewServiceController::clearList(QList<SelectionItem*>& list)
{
    for (SelectionItem* item : qAsConst(list))
        item->deleteLater();
    list.clear();
}

bool CrewServiceController::reload()
{
    // The page's thread never waits for the store: while another program
    // holds it, the lists stay as they are and the page tries again.
    SqlQuery::NoLockWait noWait;

    // All reads below land in locals. Members change only after the refused check at the end, so a
    // read refused midway cannot leave half-rebuilt lists.
    const quint32 waterPreTime = unsignedSetting("valveWaterPreTime");
    const quint32 waterPostTime = unsignedSetting("valveWaterPostTime");
    const quint32 carbWaterPostTime = unsignedSetting("valveCarbWaterPostTime");

    // brandsEnabled and flavorsEnabled must equal 1 exactly, waterEnabled is read as bits, and the
    // two sold-out values are masks tested per item.
    const qint32 brandsEnabled = signedSetting("brandsEnabled");
    const qint32 flavorsEnabled = signedSetting("flavorsEnabled");
    const qint32 waterEnabled = signedSetting("waterEnabled");
    const qint32 soldOutLeft = signedSetting("soldOutLeft");
    const qint32 soldOutRight = signedSetting("soldOutRight");

    const QStringList leftFlavorNames = names(QStringLiteral(
        "SELECT name FROM syrups WHERE type='flavor' AND leftValves!='' order by leftValves asc"));
    const QStringList rightFlavorNames = names(QStringLiteral(
        "SELECT name FROM syrups WHERE type='flavor' AND rightValves!='' order by rightValves asc"));

    // The filter always keeps untyped rows; with brandsEnabled 1 it becomes "(type='' OR
    // type='brand')". For waters, bit 2 adds PW waters and bit 4 adds CW, so waterEnabled 6 admits
    // both and 0 admits only untyped rows.
    QString brandFilter = QStringLiteral("(type=''");
    if (brandsEnabled == 1)
        brandFilter += QStringLiteral(" OR type='brand'");
    brandFilter += QStringLiteral(")");
    QString waterFilter = QStringLiteral("(type=''");
    if (waterEnabled & 2)
        waterFilter += QStringLiteral(" OR (type='water' and waterValves ='PW')");
    if (waterEnabled & 4)
        waterFilter += QStringLiteral(" OR (type='water' and waterValves ='CW')");
    waterFilter += QStringLiteral(")");

    const QString head = QStringLiteral("SELECT name FROM syrups WHERE ");
    const QStringList leftBrandNames =
        names(head + brandFilter + QStringLiteral(" AND leftValves!='' ORDER BY coverflowOrderLeft DESC"));
    const QStringList rightBrandNames =
        names(head + brandFilter + QStringLiteral(" AND rightValves!='' ORDER BY coverflowOrderRight DESC"));
    // One list of waters serves both sides.
    const QStringList waterNames =
        names(head + waterFilter + QStringLiteral(" AND rightValves!='' ORDER BY coverflowOrderLeft DESC"));

    // Flavours skip the water join, so their water mask stays 0.
    const QVector<SyrupRow> leftBrands = readSyrups(leftBrandNames, true, true);
    const QVector<SyrupRow> rightBrands = readSyrups(rightBrandNames, false, true);
    const QVector<SyrupRow> leftWaters = readSyrups(waterNames, true, true);
    const QVector<SyrupRow> rightWaters = readSyrups(waterNames, false, true);
    QVector<SyrupRow> leftFlavors;
    QVector<SyrupRow> rightFlavors;
    // With flavours off nothing is read for them, and below the flavour lists keep what they held.
    if (flavorsEnabled == 1) {
        leftFlavors = readSyrups(leftFlavorNames, true, false);
        rightFlavors = readSyrups(rightFlavorNames, false, false);
    }
    const QVariantList cupRows = TableCups::getCups();

    // Only the first refused reload logs and signals loading; later refusals return false quietly
    // until a reload succeeds.
    if (noWait.refused()) {
        if (!m_loading) {
            qDebug() << "CrewServiceController: the store is locked; the lists stay as they are until it can be read";
            m_loading = true;
            emit loadingChanged();
        }
        return false;
    }

    m_waterPreTime = waterPreTime;
    m_waterPostTime = waterPostTime;
    m_carbWaterPostTime = carbWaterPostTime;
    // Each side's items are tested against that side's own sold-out mask.
    buildSyrupItems(m_leftBrands, leftBrands, soldOutLeft);
    buildSyrupItems(m_rightBrands, rightBrands, soldOutRight);
    buildSyrupItems(m_leftWaters, leftWaters, soldOutLeft);
    buildSyrupItems(m_rightWaters, rightWaters, soldOutRight);
    if (flavorsEnabled == 1) {
        buildFlavorItems(m_leftFlavors, leftFlavors, soldOutLeft);
        buildFlavorItems(m_rightFlavors, rightFlavors, soldOutRight);
    }
    // Both cup lists get separate items built from the same rows.
    buildCupItems(m_leftCups, cupRows);
    buildCupItems(m_rightCups, cupRows);

    // All four change signals go out even when a list did not change.
    emit brandsChanged();
    emit flavorsChanged();
    emit watersChanged();
    emit cupsChanged();
    if (m_loading) {
        qDebug() << "CrewServiceController: the lists were read after the store was locked";
        m_loading = false;
        emit loadingChanged();
    }
    return true;
}

// One query per column per name, each with the name bound. With withWater the mask comes from the
// waterMapping row named by the syrup's waterValves; a missing or non-numeric mapping gives 0.
QVector<CrewServiceController::SyrupRow> CrewServiceController::readSyrups(const QStringList& syrupNames,
                                                                           bool leftColumn, bool withWater)
{
    QVector<SyrupRow> rows;
    for (const QString& name : syrupNames) {
        SyrupRow row;
        row.name = name;
        row.id = syrupValue(QStringLiteral("SELECT id FROM syrups WHERE name="), name);
        row.image = syrupValue(QStringLiteral("SELECT imageName FROM syrups WHERE name="), name);
        row.valve = sideValve(name, leftColumn);
        if (withWater)
            row.water = quint32(
                syrupValue(QStringLiteral("SELECT waterMapping.valves FROM syrups JOIN waterMapping on "
                                          "waterMapping.name = syrups.waterValves where syrups.name="),
                           name)
                    .trimmed()
                    .toInt());
        rows.append(row);
    }
    return rows;
}

// The new items replace the list's old ones. Syrup valve v adds bit 7 + v to the water mask: v = 3
// with water 1 gives 1 + 0x400 = 0x401. v = 0 keeps only the water mask and is sold out. A v above
// kMaxSyrupValve would shift past bit 31, so that item gets only its water and is sold out.
void CrewServiceController::buildSyrupItems(QList<SelectionItem*>& list, const QVector<SyrupRow>& rows,
                                            qint32 soldOutMask)
{
    clearList(list);
    for (const SyrupRow& row : rows) {
        auto* item = new SelectionItem(this);
        item->setId(row.id);
        item->setImage(row.image);
        const quint32 v = row.valve;
        const quint32 water = row.water;
        if (v > kMaxSyrupValve) {
            qWarning().noquote() << QStringLiteral("CrewServiceController: valve %1 of \"%2\" is beyond the valve "
                                                   "mask; listed as sold out")
                                        .arg(v)
                                        .arg(row.name);
            item->setPourValve(water);
            item->setSoldOut(true);
        } else {
            item->setPourValve(v >= 1 ? water + (quint32(1) << (7 + v)) : water);
            // Also sold out when the side's mask has that same bit 7 + v set.
            item->setSoldOut(v == 0 || bitSet(soldOutMask, 7 + v));
        }
        item->setName(row.name);
        list.append(item);
    }
}

// Flavour valve v becomes bit 23 + v alone, with no water; a v above kMaxFlavorValve gets mask 0
// and is sold out. The sold-out test reads bit 17 + v of the side's mask.
void CrewServiceController::buildFlavorItems(QList<SelectionItem*>& list, const QVector<SyrupRow>& rows,
                                             qint32 soldOutMask)
{
    clearList(list);
    for (const SyrupRow& row : rows) {
        auto* item = new SelectionItem(this);
        item->setImage(row.image);
        item->setId(row.id);
        const quint32 v = row.valve;
        if (v > kMaxFlavorValve) {
            qWarning().noquote() << QStringLiteral("CrewServiceController: flavor valve %1 of \"%2\" is beyond the "
                                                   "valve mask; listed as sold out")
                                        .arg(v)
                                        .arg(row.name);
            item->setPourValve(0);
            item->setSoldOut(true);
        } else {
            item->setPourValve(quint32(1) << (23 + v));
            if (bitSet(soldOutMask, 17 + v)) {
                item->setSoldOut(true);
                qDebug() << "SOLDOUT: " << row.name;
            }
        }
        item->setName(row.name);
        list.append(item);
    }
}

// Each row is a list of id, enabled, image, pour time in seconds as text, and name; rows with
// fewer than five columns are skipped.
void CrewServiceController::buildCupItems(QList<SelectionItem*>& list, const QVariantList& rows)
{
    clearList(list);
    for (const QVariant& r : rows) {
        const QVariantList row = r.toList();
        if (row.size() < 5)
            continue;
        auto* item = new SelectionItem(this);
        item->setId(row.at(0).toString());
        item->setEnabled(row.at(1).toBool());
        item->setImage(row.at(2).toString());
        item->setPourTime(row.at(3).toString().toFloat());
        item->setName(row.at(4).toString());
        list.append(item);
    }
}

// ORs the pour masks of every selected brand, water and flavour on the side; cups add nothing.
// Addresses other than 0 and 1 give 0, so startPour refuses them before side() would fall back to
// the right side.
quint32 CrewServiceController::selectionMask(uint address) const
{
    if (address > 1)
        return 0;
    quint32 valves = 0;
    for (const QList<SelectionItem*>* list : {&brands(address), &waters(address), &flavors(address)})
        for (const SelectionItem* item : *list)
            if (item->selected())
                valves |= item->pourValve();
    return valves;
}

void CrewServiceController::startPour(uint address)
{
    const quint32 valves = selectionMask(address);
    if (valves == 0) {
        qDebug().noquote() << QStringLiteral("CrewServiceController: nothing chosen on side %1; no pour").arg(address);
        emit pourFailed(address, QStringLiteral("Choose a drink first"));
        return;
    }
    // A mask comes only from the two sides' lists.
    Side& s = side(address);
    EventSignaler* signaler = EventSignaler::createInstance();
    // Either of the mask's two lowest bits picks the carbonated-water post time; the pre time is
    // the same either way. The configuration goes out before the start request.
    if (valves & 0x3)
        signaler->mfvConfig(m_waterPreTime, m_carbWaterPostTime, address);
    else
        signaler->mfvConfig(m_waterPreTime, m_waterPostTime, address);
    const uint id = signaler->startPour(valves, address);
    // The clock starts only for a side's first start, so a renewal adds to commandedMs: a renewal
    // at 5000 ms sets it to 5000 + hardwarePourMs.
    if (!s.pouring)
        s.clock.start();
    // A start on a pouring side renews it: the valves run another 13 s.
    s.commandedMs = s.clock.elapsed() + hardwarePourMs;
    s.valves = valves;
    s.startId = id;
    if (id == 0) {
        // No worker takes requests here: nothing pours.
        killTimers(s);
        s.pouring = false;
        s.start = StartFailed;
        emit pourFailed(address, QStringLiteral("Not poured: no valve boards"));
        return;
    }
    s.pouring = true;
    s.start = StartPending;
    // Restarting the hold timer on every start makes it fire hardwarePourMs after the newest
    // start, when the valves close.
    if (s.holdTimer != -1)
        killTimer(s.holdTimer);
    s.holdTimer = startTimer(hardwarePourMs, Qt::PreciseTimer);
    emit pourStarted(address);
}

// Starts a timed cup pour. It needs a cup and address 0 or 1, and it is ignored while the side's
// cup timer already runs. With nothing selected it defers to startPour only for the pourFailed
// message.
void CrewServiceController::startPour(uint address, SelectionItem* cup)
{
    if (address > 1 || !cup)
        return;
    Side& s = side(address);
    if (s.cupTimer != -1)
        return;
    if (selectionMask(address) == 0) {
        startPour(address);
        return;
    }
    s.countMs = 0;
    // pourTime 2.5 gives limitMs 2500. timerEvent adds 100 ms per tick and stops on the tick after
    // countMs reaches the limit, the 26th, with 2500 ms.
    s.limitMs = int(cup->pourTime() * 1000);
    s.cupTimer = startTimer(cupTickMs);
    startPour(address);
    // A refused start leaves pouring false, so the cup timer started above is removed.
    if (!s.pouring)
        killTimers(s);
}

// Kills a side's cup and hold timers and marks both -1, which startPour(address, cup) reads as no
// cup pour running.
void CrewServiceController::killTimers(Side& s)
{
    for (int* timer : {&s.cupTimer, &s.holdTimer}) {
        if (*timer != -1)
            killTimer(*timer);
        *timer = -1;
    }
}

// Each timer belongs to at most one side, so the loop stops at the first match; every event is
// passed on to the base class.
void CrewServiceController::timerEvent(QTimerEvent* event)
{
    for (uint address : {0u, 1u}) {
        Side& s = side(address);
        if (event->timerId() == s.holdTimer) {
            // The valves close by themselves now: so does the pour.
            qDebug().noquote() << QStringLiteral("CrewServiceController: side %1 poured %2 ms, the valves' limit")
                                      .arg(address)
                                      .arg(hardwarePourMs);
            // The clock's elapsed time is passed, and stopPour caps it at commandedMs.
            stopPour(address, int(s.clock.elapsed()), 1);
            break;
        }
        if (event->timerId() != s.cupTimer)
            continue;
        if (s.countMs < s.limitMs)
            s.countMs += cupTickMs;
        else
            stopPour(address, s.countMs, 1);
        break;
    }
    QObject::timerEvent(event);
}

// Always asks the relay to stop, even for an address past 1 or a side not pouring. For a pouring
// side it builds the Pour from the current selection: every selected flavour id joined with
// commas, and the first selected brand id. A confirmed start counts now, a pending one waits in
// m_waiting under its start number, and a failed one is only logged; pourStopped follows in every
// case.
void CrewServiceController::stopPour(uint address, int msec, int count)
{
    EventSignaler* signaler = EventSignaler::createInstance();
    const uint stopId = signaler->stopPour(address);
    if (address > 1) {
        emit pourStopped(address);
        return;
    }
    Side& s = side(address);
    killTimers(s);
    s.stopId = stopId;
    if (!s.pouring) {
        // A stop is always sent (closing valves is safe); a pour that never
        // started is not counted.
        emit pourStopped(address);
        return;
    }
    s.pouring = false;

    Pour pour;
    pour.address = address;
    QStringList ids;
    for (const SelectionItem* item : flavors(address))
        if (item->selected())
            ids << item->id();
    pour.flavors = ids.join(QLatin1Char(','));
    for (const SelectionItem* item : brands(address)) {
        if (item->selected()) {
            pour.brand = item->id();
            break;
        }
    }
    // count is the caller's. msec is clamped: 15000 asked against 13000 commanded gives 13000, and
    // a negative value gives 0.
    pour.count = count;
    // Never longer than the valves were commanded open.
    pour.msec = int(qBound<qint64>(0, msec, s.commandedMs));
    pour.valves = s.valves;
    if (s.start == StartConfirmed)
        countPour(pour);
    else if (s.start == StartPending)
        m_waiting.insert(s.startId, pour);
    else
        qDebug().noquote() << QStringLiteral("CrewServiceController: side %1 not poured; %2 ms not counted")
                                  .arg(address)
                                  .arg(pour.msec);
    emit pourStopped(address);
}

// Sends the pour and valve statistics through the relay, then tells the page the counted time.
void CrewServiceController::countPour(const Pour& pour)
{
    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->collectPourStat(pour.brand, pour.flavors, pour.count, pour.msec);
    signaler->collectValveStat(int(pour.address), int(pour.valves), pour.msec);
    qDebug() << "Stat" << pour.brand << pour.flavors << pour.msec;
    emit pourCounted(pour.address, pour.msec);
}

// Handles the result of a start or stop request on side num. A pending start with a matching
// number is settled here; an unconfirmed start on a side still pouring ends uncounted, sends a new
// stop and returns. A failed stop after a confirmed start only warns. Any result whose number keys
// a pour in m_waiting then counts that pour or reports it not poured, and removes it.
void CrewServiceController::pourResult(uint id, uint num, uint valves, int result)
{
    Q_UNUSED(valves);
    const bool confirmed = result == EventSignaler::PourConfirmed;
    const QString notPoured = QStringLiteral("Not poured: the dispenser did not confirm the pour");
    if (num <= 1) {
        Side& s = side(num);
        if (id == s.startId && s.start == StartPending) {
            s.start = confirmed ? StartConfirmed : StartFailed;
            // If the side had already stopped, its pour waits in m_waiting and is reported below
            // instead.
            if (!confirmed && s.pouring) {
                qWarning().noquote() << QStringLiteral("CrewServiceController: the pour of side %1 was not "
                                                       "confirmed; it ends uncounted")
                                            .arg(num);
                killTimers(s);
                s.pouring = false;
                // Valves the manager opened after all close again.
                s.stopId = EventSignaler::createInstance()->stopPour(num);
                emit pourFailed(num, notPoured);
                emit pourStopped(num);
                return;
            }
        } else if (id == s.stopId && result == EventSignaler::PourFailed && !s.pouring
                   && s.start == StartConfirmed) {
            qWarning().noquote() << QStringLiteral("CrewServiceController: the stop of side %1 was not confirmed")
                                        .arg(num);
            emit pourFailed(num, QStringLiteral("Stop not confirmed: the valves may run on up to %1 s")
                                     .arg(hardwarePourMs / 1000));
        }
    }
    const auto waiting = m_waiting.find(id);
    if (waiting == m_waiting.end())
        return;
    const Pour pour = waiting.value();
    m_waiting.erase(waiting);
    if (confirmed) {
        countPour(pour);
    } else {
        qDebug().noquote() << QStringLiteral("CrewServiceController: side %1 not poured; %2 ms not counted")
                                  .arg(pour.address)
                                  .arg(pour.msec);
        emit pourFailed(pour.address, notPoured);
    }
}

// Addresses past 1 are never pouring.
bool CrewServiceController::isPouring(uint address) const
{
    if (address == 0)
        return m_left.pouring;
    if (address == 1)
        return m_right.pouring;
    return false;
}
