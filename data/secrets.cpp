#include "secrets.h"

#include "tidewellpaths.h"

#include <QDebug>
#include <QFile>

namespace {

// The secrets file holds "name=value" lines; the whole rest of a line after
// the first '=' is the value, so passphrases may hold any character but a
// line break. Lines starting with '#' are comments.
QString readSecret(const QString& name)
{
    QFile file(TidewellPaths::secretsFile());
    if (!file.open(QIODevice::ReadOnly)) {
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
    qCritical() << "Secrets: no" << name << "in the secrets file" << file.fileName();
    return QString();
}

} // namespace

namespace Secrets {

QString databasePassphrase()
{
    return readSecret(QStringLiteral("database_passphrase"));
}

QString engineeringPrefix()
{
    return readSecret(QStringLiteral("engineering_prefix"));
}

} // namespace Secrets
