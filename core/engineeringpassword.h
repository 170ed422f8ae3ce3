#pragma once

#include <QObject>
#include <QString>

// The engineering level of the service menu: at each program start a
// challenge number from 0 to 999 is drawn, and the password is derived from
// it and the engineering prefix kept in the owner-only secrets file, so an
// engineer who knows the rule can compute it from the challenge shown on
// screen. A site may set a fixed password instead (settings key `ep`); the
// challenge then reads "Override".
class EngineeringPassword : public QObject
{
    Q_OBJECT
public:
    explicit EngineeringPassword(QObject* parent = nullptr);

    Q_INVOKABLE QString getPublicKey() const { return m_publicKey; }
    // True when the attempt equals the password exactly; an empty attempt
    // is always refused.
    Q_INVOKABLE bool checkPassword(const QString& passwordAttempt) const;

    QString generateRandomNumbers();

    // The password for a challenge: the first four lower-case hexadecimal
    // digits of the MD5 of the prefix followed by the challenge. Empty when
    // the prefix is missing from the secrets file.
    static QString passwordForChallenge(const QString& challenge);

    // The `ep` override with every character outside the allowed set removed.
    static QString cleanOverride(const QString& value);

private:
    QString m_password;
    QString m_publicKey;
};
