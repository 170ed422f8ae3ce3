#include "tablevalves.h"

namespace {
const QString kTable = QStringLiteral("valveTime");
}

TableValves::TableValves(QObject* parent) : DatabaseBase(parent) {}

bool TableValves::initializeTable()
{
    if (!genericTableExists(kTable))
        return genericRestoreTable(kTable);
    return true;
}

bool TableValves::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

bool TableValves::addValve(const QString& name)
{
    return genericQuery(QStringLiteral("INSERT INTO %1 (name, msec) VALUES(?, 0)").arg(kTable), QVariantList{name});
}

qint64 TableValves::getValveTime(const QString& name)
{
    const QString text =
        genericGetColumn(QStringLiteral("SELECT msec FROM %1 where name = ?").arg(kTable), QVariantList{name})
            .toString();
    if (text.isEmpty()) {
        addValve(name);
        return 0;
    }
    return text.toLongLong();
}

bool TableValves::setValveTime(const QString& name, qint64 msec)
{
    return genericQuery(QStringLiteral("UPDATE %1 set msec = ? where name = ?").arg(kTable),
                        QVariantList{msec, name});
}

bool TableValves::clearValveTime(const QString& name)
{
    return setValveTime(name, 0);
}

bool TableValves::clearAllValveTimes()
{
    return genericQuery(QStringLiteral("UPDATE %1 set msec = '0'").arg(kTable));
}
