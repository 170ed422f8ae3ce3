/*
 * Keeps one QLocale, chosen by setLanguage, and formats names and dates through it; until
 * setLanguage runs, m_locale is a default-constructed QLocale.
 */
#include "settings.h"

#include <QDate>

Settings::Settings(QObject* parent)
    : QObject(parent)
{
}

void Settings::setLanguage(const QString& lang)
{
    if (lang == QLatin1String("english"))
        m_locale = QLocale(QLocale::English, QLocale::UnitedStates);
    else if (lang == QLatin1String("spanish"))
        m_locale = QLocale(QLocale::Spanish, QLocale::Spain);
    else if (lang == QLatin1String("french"))
        m_locale = QLocale(QLocale::French, QLocale::France);
    else if (lang == QLatin1String("german"))
        m_locale = QLocale(QLocale::German, QLocale::Germany);
    else
        m_locale = QLocale(QLocale::English, QLocale::UnitedStates);
}

QVariantList Settings::getMonthNames() const
{
    QVariantList names;
    // Short month names for months 1 to 12, in the chosen language.
    for (int month = 1; month <= 12; ++month)
        names << m_locale.monthName(month, QLocale::ShortFormat);
    return names;
}

QVariantList Settings::getDayNames() const
{
    QVariantList names;
    for (int day = 1; day <= 7; ++day) // Qt numbers Monday 1 to Sunday 7
        names << m_locale.dayName(day, QLocale::ShortFormat);
    return names;
}

QVariant Settings::getDate(uint month, uint day, uint year) const
{
    // An impossible date such as 31 February makes an invalid QDate, which formats as an empty
    // string.
    return m_locale.toString(QDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)),
                             QLocale::LongFormat);
}

int Settings::getDaysInMonth(uint month, uint day, uint year) const
{
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    // The day only decides validity: month 2, day 30, 2024 gives 0, while month 2, day 10, 2024
    // gives 29.
    return date.isValid() ? date.daysInMonth() : 0;
}

QString Settings::formatDateTime(const QDateTime& when, const QString& format) const
{
    // Only the names come from the locale; "ddd", for example, gives a short day name in the
    // chosen language.
    return m_locale.toString(when, format);
}
