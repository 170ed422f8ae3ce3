/*
 * Tickets count up from 1 and key a QMap, so names() lists the work in start order. begin and end
 * each emit changed, and end also emits allEnded once the map is empty.
 */
#include "runningwork.h"

#include <QDebug>

RunningWork* RunningWork::getInstance()
{
    static RunningWork instance;
    return &instance;
}

RunningWork::RunningWork(QObject* parent)
    : QObject(parent)
{
}

int RunningWork::begin(const QString& name)
{
    const int ticket = m_nextTicket++;
    m_running.insert(ticket, name);
    qDebug().noquote() << "Work started:" << name;
    emit changed();
    return ticket;
}

void RunningWork::end(int ticket)
{
    const auto found = m_running.find(ticket);
    // An unknown or already ended ticket returns before any signal is emitted.
    if (found == m_running.end())
        return;
    const QString name = found.value();
    m_running.erase(found);
    qDebug().noquote() << "Work ended:" << name;
    emit changed();
    if (m_running.isEmpty())
        emit allEnded();
}

bool RunningWork::isRunning(const QString& name) const
{
    for (const QString& running : m_running) {
        if (running == name)
            return true;
    }
    return false;
}
