/*
 * Sets up the engineering login once, at construction. A cleaned `ep` override wins; otherwise a
 * fresh challenge is drawn and the matching password is derived from it. checkPassword then
 * compares attempts with the stored text.
 */
#include "engineeringpassword.h"

#include "secrets.h"
#include "tabledictionary.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {
// Characters an override password may hold; the space is one of them.
const QString kOverrideCharacters = QStringLiteral(
    "1234567890-[];,.? !@#$%^&*()_{}:<>/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
} // namespace

EngineeringPassword::EngineeringPassword(QObject* parent)
    : QObject(parent)
{
    // An override made only of disallowed characters cleans down to empty, so the challenge is
    // used instead.
    const QString override = cleanOverride(TableDictionary::getDictionaryValue(QStringLiteral("ep")));
    if (!override.isEmpty()) {
        m_publicKey = QStringLiteral("Override");
        m_password = override;
        return;
    }
    m_publicKey = generateRandomNumbers();
    m_password = passwordForChallenge(m_publicKey);
    // Without a prefix the password stays empty, and checkPassword then refuses every attempt,
    // because only a non-empty attempt can match.
    if (m_password.isEmpty())
        qCritical() << "engineering prefix missing from the secrets file: engineering login disabled";
}

QString EngineeringPassword::cleanOverride(const QString& value)
{
    QString cleaned;
    for (const QChar c : value) {
        if (kOverrideCharacters.contains(c))
            cleaned.append(c);
    }
    return cleaned;
}

QString EngineeringPassword::generateRandomNumbers()
{
    // The process's generator, seeded from the clock by the table objects
    // built before this one.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(qrand()));
    // The remainder lies between 0 and 999 and is not zero-padded, so 7 is shown as "7".
    const int challenge = qrand() % 1000;
    QT_WARNING_POP
    return QString::number(challenge);
}

QString EngineeringPassword::passwordForChallenge(const QString& challenge)
{
    const QString prefix = Secrets::engineeringPrefix();
    if (prefix.isEmpty())
        return QString();
    const QByteArray digest = QCryptographicHash::hash(prefix.toUtf8() + challenge.toUtf8(),
                                                       QCryptographicHash::Md5);
    // The first two bytes of the digest give four hex characters, and toHex writes them in lower
    // case.
    return QString::fromLatin1(digest.toHex().left(4));
}

bool EngineeringPassword::checkPassword(const QString& passwordAttempt) const
{
    return !passwordAttempt.isEmpty() && passwordAttempt == m_password;
}
