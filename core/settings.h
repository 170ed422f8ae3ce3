#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QVariant>
#include <QVariantList>

// The locale of the user-interface language, for the names of months and
// days and for dates on the pages.
class Settings : public QObject
{
    Q_OBJECT
public:
    explicit Settings(QObject* parent = nullptr);

    // "english", "spanish", "french" or "german" (exact case); any other
    // text gives English, United States.
    Q_INVOKABLE void setLanguage(const QString& lang);
    Q_INVOKABLE QVariantList getMonthNames() const;
    // Monday first, Sunday last.
    Q_INVOKABLE QVariantList getDayNames() const;
    Q_INVOKABLE QVariant getDate(uint month, uint day, uint year) const;
    // Days of the month of the given date; 0 when the date does not exist.
    Q_INVOKABLE int getDaysInMonth(uint month, uint day, uint year) const;
    // The date and time in the format (QDateTime's format letters), with
    // the names of days and months in this language.
    Q_INVOKABLE QString formatDateTime(const QDateTime& when, const QString& format) const;

    QLocale locale() const { return m_locale; }

private:
    QLocale m_locale;
};
