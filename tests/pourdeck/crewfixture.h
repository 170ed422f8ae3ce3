#pragma once

// The syrups, waters and cups of the portion-control tests: names with
// apostrophes and SQL in them, a valve number beyond the mask, a brand on
// no valve of one side, a row of empty type, a brand without a name.
#include "databasebase.h"
#include "pourqueue.h"

#include <QDeadlineTimer>
#include <QThread>

#include <QStringList>
#include <QVariantList>

namespace PourTest {

// Waits until the pour worker has taken every request queued for it,
// without running this thread's events, so that no timer of this thread (a
// cup's) stops the pour meanwhile: a start and its stop that both wait in
// the queue leave only the stop, and such a pour is never poured.
inline bool pourRequestsTaken(int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (PourQueue::getInstance()->count() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

const QString kDadsRootBeer = QStringLiteral("Dad's Root Beer");
const QString kInjection = QStringLiteral("Robert'); DROP TABLE syrups;--");

inline bool setCrewFixture()
{
    DatabaseBase base;
    bool ok = DatabaseBase::genericQuery(QStringLiteral("DELETE FROM syrups"));
    // id, type, name, imageName, leftValves, rightValves, waterValves, orderLeft, orderRight
    const QList<QVariantList> rows = {
        {1, "brand", "Cola", "/opt/Tidewell/Pictures/Shared/Brands/frost_cola.png", "3", "", "PW", 5, 0},
        {2, "brand", "Tea", "/opt/Tidewell/Pictures/Shared/Brands/citrus_chill.png", "2", "4", "PW", 6, 3},
        {3, "brand", kDadsRootBeer, "/opt/Tidewell/Pictures/Shared/Brands/berry_blast.png", "5", "1", "CW", 1, 9},
        {4, "", "House", "/opt/Tidewell/Pictures/Shared/Brands/blue_wave.png", "1", "2", "PW", 9, 8},
        {5, "brand", kInjection, "inj.png", "6", "", "PW", 2, 0},
        {6, "brand", "Big", "big.png", "25", "", "CW", 4, 0},
        {7, "brand", "Zero", "zero.png", "0", "3", "PW", 3, 2},
        {8, "flavor", "Cherry", "cherry.png", "1", "2", "NW", 0, 0},
        {9, "flavor", "Lime", "lime.png", "4", "", "NW", 0, 0},
        {10, "flavor", "Mega", "mega.png", "9", "", "NW", 0, 0},
        {11, "water", "Sparkling", "sparkling.png", "7", "9", "CW", 8, 0},
        {12, "water", "Still", "still.png", "8", "10", "PW", 7, 0},
        // A brand without a name (NULL): no item query finds it.
        {13, "brand", QVariant(), "noname.png", "4", "", "PW", 0, 0},
    };
    for (const QVariantList& r : rows)
        ok = DatabaseBase::genericQuery(
                 QStringLiteral("INSERT INTO syrups (id, type, name, imageName, ratio, leftValves, rightValves, "
                                "waterValves, coverflowOrderLeft, coverflowOrderRight, calories) "
                                "VALUES (?, ?, ?, ?, '5.0', ?, ?, ?, ?, ?, '')"),
                 r)
             && ok;
    ok = DatabaseBase::genericQuery(QStringLiteral("DELETE FROM cups")) && ok;
    // id, enabled, image, label, time (seconds)
    const QList<QVariantList> cups = {
        {1, "1", "cup.png", "S", "2.5"},
        {2, "1", "cup.png", "None", "0"},
        {3, "0", "cup.png", "XL", "6"},
    };
    for (const QVariantList& c : cups)
        ok = DatabaseBase::genericQuery(
                 QStringLiteral("INSERT INTO cups (id, enabled, image, label, time) VALUES (?, ?, ?, ?, ?)"), c)
             && ok;
    return ok;
}

} // namespace PourTest
