#pragma once

#include "poureventsignaler.h"
#include "selectionitem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QStringList>
#include <QVector>

class DatabaseBase;
class TableCups;
class TableDictionary;
class QTimerEvent;

// The back end of the crew-service (portion-control) page. Per side (0 the
// left, valve board 0; 1 the right, valve board 1) it builds the lists of
// brands, waters, flavours and cups from the shared database, turns the
// crew's selection into a valve mask, starts and stops pours through the
// pour relay (EventSignaler), times cup pours, and hands each finished pour
// to the statistics collector through the same relay.
//
// A pour is counted (pour and valve statistics) only once the hardware
// manager has confirmed its start, and for no longer than the valves were
// commanded open: a start opens them for the hardware's 13 s, so a pour
// still running then ends there. A start that is refused or never
// confirmed ends the pour uncounted, and the page is told (pourFailed); so
// is a stop that is never confirmed. A pour needs something chosen: with
// nothing chosen no pour starts.
//
// GUI thread only; main creates one for the whole program (context property
// "CrewServiceController"). The lists stay empty until the page calls
// reload(), which never waits for a locked store (see `loading`).
class CrewServiceController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<SelectionItem> leftWaters READ leftWaters NOTIFY watersChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> rightWaters READ rightWaters NOTIFY watersChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> leftBrands READ leftBrands NOTIFY brandsChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> rightBrands READ rightBrands NOTIFY brandsChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> leftFlavors READ leftFlavors NOTIFY flavorsChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> rightFlavors READ rightFlavors NOTIFY flavorsChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> leftCups READ leftCups NOTIFY cupsChanged)
    Q_PROPERTY(QQmlListProperty<SelectionItem> rightCups READ rightCups NOTIFY cupsChanged)
    // True while the last reload found the store locked: the lists are
    // still those of the reload before (empty before the first one).
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit CrewServiceController(QObject* parent = nullptr);
    ~CrewServiceController() override;

    // The program's table objects (not owned).
    void setDatabaseBase(DatabaseBase* databaseBase) { m_databaseBase = databaseBase; }
    void setTableDictonary(TableDictionary* tableDictionary) { m_tableDictionary = tableDictionary; }
    void setTableCups(TableCups* tableCups) { m_tableCups = tableCups; }

    QQmlListProperty<SelectionItem> leftWaters() { return listProperty(&m_leftWaters); }
    QQmlListProperty<SelectionItem> rightWaters() { return listProperty(&m_rightWaters); }
    QQmlListProperty<SelectionItem> leftBrands() { return listProperty(&m_leftBrands); }
    QQmlListProperty<SelectionItem> rightBrands() { return listProperty(&m_rightBrands); }
    QQmlListProperty<SelectionItem> leftFlavors() { return listProperty(&m_leftFlavors); }
    QQmlListProperty<SelectionItem> rightFlavors() { return listProperty(&m_rightFlavors); }
    QQmlListProperty<SelectionItem> leftCups() { return listProperty(&m_leftCups); }
    QQmlListProperty<SelectionItem> rightCups() { return listProperty(&m_rightCups); }

    // The lists as the code sees them.
    const QList<SelectionItem*>& brands(uint side) const { return side == 0 ? m_leftBrands : m_rightBrands; }
    const QList<SelectionItem*>& waters(uint side) const { return side == 0 ? m_leftWaters : m_rightWaters; }
    const QList<SelectionItem*>& flavors(uint side) const { return side == 0 ? m_leftFlavors : m_rightFlavors; }
    const QList<SelectionItem*>& cups(uint side) const { return side == 0 ? m_leftCups : m_rightCups; }

    // The dictionary's water times as the last reload read them.
    quint32 waterPreTime() const { return m_waterPreTime; }
    quint32 waterPostTime() const { return m_waterPostTime; }
    quint32 carbWaterPostTime() const { return m_carbWaterPostTime; }

    // A cup timer's step.
    static constexpr int cupTickMs = 100;
    // How long one start opens the valves.
    static constexpr int hardwarePourMs = int(EventSignaler::startPourTime) * 100;

    // Reads the lists again, without waiting for the store: false (and
    // loading true, the lists untouched) when another connection holds it.
    Q_INVOKABLE bool reload();
    bool loading() const { return m_loading; }
    Q_INVOKABLE void startPour(uint address);
    Q_INVOKABLE void startPour(uint address, SelectionItem* cup);
    Q_INVOKABLE void stopPour(uint address, int msec, int count = 1);
    Q_INVOKABLE bool isPouring(uint address) const;

signals:
    void brandsChanged();
    void watersChanged();
    void flavorsChanged();
    void cupsChanged();
    void loadingChanged();
    void pourStarted(uint addr);
    void pourStopped(uint addr);
    // A pour counted, with the time counted (before or after its
    // pourStopped, once its start is confirmed).
    void pourCounted(uint addr, int msec);
    // A pour not started, ended or counted, or a stop not confirmed; the
    // message is for the crew.
    void pourFailed(uint addr, const QString& message);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum StartState { StartPending, StartConfirmed, StartFailed };

    struct Side
    {
        int cupTimer = -1;
        int limitMs = 0;
        int countMs = 0;
        bool pouring = false;
        int holdTimer = -1;     // ends the pour when the valves close by themselves
        QElapsedTimer clock;    // since the pour's first start
        qint64 commandedMs = 0; // the valves commanded open until then
        quint32 valves = 0;
        uint startId = 0;       // the newest start's request number
        StartState start = StartFailed;
        uint stopId = 0;        // the newest stop's request number
    };

    // A pour that has stopped, ready to be counted.
    struct Pour
    {
        uint address = 0;
        QString brand;
        QString flavors;
        int count = 0;
        int msec = 0;
        quint32 valves = 0;
    };

    QQmlListProperty<SelectionItem> listProperty(QList<SelectionItem*>* list)
    {
        return QQmlListProperty<SelectionItem>(this, list);
    }

    // One brand, water or flavour as the store gives it.
    struct SyrupRow
    {
        QString name;
        QString id;
        QString image;
        quint32 valve = 0; // the valve number of the side
        quint32 water = 0; // the water valves' mask (not for flavours)
    };

    static void clearList(QList<SelectionItem*>& list);
    static QVector<SyrupRow> readSyrups(const QStringList& names, bool leftColumn, bool withWater);
    void buildSyrupItems(QList<SelectionItem*>& list, const QVector<SyrupRow>& rows, qint32 soldOutMask);
    void buildFlavorItems(QList<SelectionItem*>& list, const QVector<SyrupRow>& rows, qint32 soldOutMask);
    void buildCupItems(QList<SelectionItem*>& list, const QVariantList& rows);
    quint32 selectionMask(uint address) const;
    Side& side(uint address) { return address == 0 ? m_left : m_right; }
    void killTimers(Side& side);
    void countPour(const Pour& pour);
    void pourResult(uint id, uint num, uint valves, int result);

    // Kept in the order the page's lists are declared.
    QList<SelectionItem*> m_leftBrands;
    QList<SelectionItem*> m_rightBrands;
    QList<SelectionItem*> m_leftWaters;
    QList<SelectionItem*> m_rightWaters;
    QList<SelectionItem*> m_leftFlavors;
    QList<SelectionItem*> m_rightFlavors;
    QList<SelectionItem*> m_rightCups;
    QList<SelectionItem*> m_leftCups;

    DatabaseBase* m_databaseBase = nullptr;
    TableDictionary* m_tableDictionary = nullptr;
    TableCups* m_tableCups = nullptr;

    quint32 m_waterPreTime = 0;
    quint32 m_waterPostTime = 0;
    quint32 m_carbWaterPostTime = 0;

    Side m_left;
    Side m_right;
    // Pours stopped before their start was confirmed, by the start's number.
    QHash<uint, Pour> m_waiting;
    bool m_loading = false;
};
