#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// The long work the service program runs now: network and feed tests,
// scripts the pages wait for, media copies, installations and the automatic
// update, restores, the draw-capacity test. Work belongs to the program, not
// to the showing of the page that started it: a page that is left or called
// away while its work runs lets go of the work, not the other way round, and
// a page shown again asks here whether its work still runs.
//
// The idle services wait for it: while any work runs the rebooter does not
// reboot, the automatic updater does not start an update and the screen
// does not blank, whatever their switches say; they come back when the last
// work ends.
//
//     const int ticket = RunningWork::getInstance()->begin("media copy");
//     ...                                     // events may flow meanwhile
//     RunningWork::getInstance()->end(ticket);
//
// or RunningWork::Scope for a block of C++. Pages reach it as the context
// property `runningWork`. GUI thread only.
class RunningWork : public QObject
{
    Q_OBJECT
    // Some work runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The names of the work that runs, oldest first (a name twice when two
    // of that kind run).
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
public:
    static RunningWork* getInstance();

    explicit RunningWork(QObject* parent = nullptr);

    // Work of this name starts; the ticket ends it.
    Q_INVOKABLE int begin(const QString& name);
    // The work of the ticket ends; an ended or unknown ticket does nothing.
    Q_INVOKABLE void end(int ticket);
    Q_INVOKABLE bool isRunning(const QString& name) const;

    bool busy() const { return !m_running.isEmpty(); }
    QStringList names() const { return m_running.values(); }

    // Work for the life of a C++ block.
    class Scope
    {
    public:
        explicit Scope(const QString& name) : m_ticket(RunningWork::getInstance()->begin(name)) {}
        ~Scope() { RunningWork::getInstance()->end(m_ticket); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        int m_ticket;
    };

signals:
    void changed();
    // The last work ended: nothing runs any more.
    void allEnded();

private:
    QMap<int, QString> m_running; // by ticket, in the order they began
    int m_nextTicket = 1;
};
