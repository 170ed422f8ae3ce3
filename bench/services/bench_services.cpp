// Figures of the core services, each with a baseline from the same run:
// - the short log's duplicate check with 1,000 messages in the 60-second
//   window (goal: at most 20 us), against a window of one message;
// - TableTranslations::lookUp of a present key, against a settings read of
//   a present key (one bound SELECT each).
// Each figure and its baseline are measured in turn, five times over (the
// table takes the medians). Output lines: "BENCH <stack>.<name> <value>
// <unit> [goal]".
#include "clock.h"
#include "qsqlcipherdriver.h"
#include "systemmessage.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "tabletranslations.h"
#include "testroot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <cstdio>

namespace {

void report(const char* stack, const char* name, double value, const char* unit, const char* goal = "")
{
    std::printf("BENCH %s.%s %.3f %s %s\n", stack, name, value, unit, goal);
    std::fflush(stdout);
}

SystemMessage::Message message(const QString& text)
{
    SystemMessage::Message m;
    m.service = SystemMessage::ServiceWrenchdeck;
    m.type = SystemMessage::TypeError;
    m.text = text;
    m.time = QDateTime::currentDateTime();
    return m;
}

// Microseconds per log() of a duplicate of the newest message, with
// `window` messages held.
double duplicateCheckUs(int window)
{
    SystemMessage::Status::_messages.clear();
    for (int i = 0; i < window; ++i)
        SystemMessage::Status::canAdd(message(QStringLiteral("Script Failed [/opt/Tidewell/script-%1.sh]").arg(i)));
    const SystemMessage::Message duplicate =
        message(QStringLiteral("Script Failed [/opt/Tidewell/script-%1.sh]").arg(window - 1));
    const int rounds = 20000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
        SystemMessage::Status::log(duplicate);
    }
    const double us = clock.nsecsElapsed() / 1000.0 / rounds;
    if (SystemMessage::Status::_messages.size() != window)
        std::printf("duplicate check: the window changed size\n");
    return us;
}

template<typename F>
double usPerCall(int rounds, F f)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i)
        f();
    return clock.nsecsElapsed() / 1000.0 / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    std::printf("BASELINE services_base services\n");

    // The window never runs out while the clock stands still.
    Clock::setMonotonicMs(1000000);
    for (int run = 0; run < 5; ++run) {
        report("services", "short_log_duplicate_1000", duplicateCheckUs(1000), "us", "goal value <= 20 us");
        report("services_base", "short_log_duplicate_1000", duplicateCheckUs(1), "us");
    }
    Clock::reset();
    SystemMessage::Status::_messages.clear();

    TestRoot root;
    if (!root.isValid())
        return 1;
    TableDictionary dictionary;
    TableDictionary::initializeTable();
    TableMessages::initializeTable();
    TableTranslations::initializeTable();
    TableTranslations translations;
    translations.lookUp(QStringLiteral("Cancel")); // marks it used
    const int rounds = 1000;
    for (int run = 0; run < 5; ++run) {
        report("services", "translation_lookup_present", usPerCall(rounds, [&] {
                   translations.lookUp(QStringLiteral("Cancel"));
               }), "us");
        report("services_base", "translation_lookup_present", usPerCall(rounds, [&] {
                   TableDictionary::getDictionaryValue(QStringLiteral("language"));
               }), "us");
    }
    return 0;
}
