#include "secrets.h"

#include "tidewellpaths.h"

#include <QDebug>
#include <QFile>

namespace {

// The secrets file holds "name=value" lines; the whole rest of a line after
// the first '=' is the value, so passphrases may hold any character but a
// line break. Lines starting with '#' are comments.
// `why`, when given, takes the reason a value is missing in place of the
// log line.
QString readSecret(const QString& name, QString* why = nullptr)
{
    QFile file(TidewellPaths::secretsFile());
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("cannot read the secrets file %1").arg(file.fileName());
        else
            qCritical() << "Secrets: cannot read the secrets file" << file.fileName();
        return QString();
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == name)
            return line.mid(eq + 1);
    }
    if (why)
        *why = QStringLiteral("no %1 in the secrets file %2").arg(name, file.fileName());
    else
        qCritical() << "Secrets: no" << name << "in the secrets file" << file.fileName();
    return QString();
}

} // namespace

namespace Secrets {

QString databasePassphrase()
{
    return readSecret(QStringLiteral("database_passphrase"));
}

QString databasePassphrase(QString* why)
{
    return readSecret(QStringLiteral("database_passphrase"), why);
}

QString engineeringPrefix()
{
    return readSecret(QStringLiteral("engineering_prefix"));
}

} // namespace Secrets
