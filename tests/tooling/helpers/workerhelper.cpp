// worker-helper: the second process of the worker tests. Runs on the install
// tree named by TIDEWELL_ROOT.
//
//   worker-helper pending      prints each pending message of the extended
//                              log as "id element state text", one a line
//   worker-helper lock MS      holds an exclusive lock on the live database
//                              for MS milliseconds; prints "locked" once held
#include "qsqlcipherdriver.h"
#include "systemmessagesext.h"
#include "tablemessages.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

int pending()
{
    SystemMessagesExt log;
    for (const QVariant& v : log.getPending()) {
        const SYS_MESG_STRUCT m = v.value<SYS_MESG_STRUCT>();
        std::printf("%d %d %d %s\n", int(m.mesgId), m.element, int(m.state), qPrintable(m.text));
    }
    return 0;
}

int lock(int ms)
{
    TableMessages table;
    if (!DatabaseBase::genericQuery(QStringLiteral("BEGIN EXCLUSIVE")))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(ms));
    DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("pending"))
        return pending();
    if (args.size() >= 3 && args[1] == QLatin1String("lock"))
        return lock(args[2].toInt());
    std::fprintf(stderr, "usage: worker-helper pending | lock MS\n");
    return 2;
}
