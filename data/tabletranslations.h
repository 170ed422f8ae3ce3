#pragma once

#include "databasebase.h"

#include <QString>

// Every user-visible text of the service pages in the chosen language.
//
// Pages call lookUp with the English text as key and append languageBinder
// to the result, so each binding is evaluated again when the language
// changes. A key not yet in table `translations` gets a row with marked
// placeholder texts, so new page texts show up for the translators. The
// table is replaced from the defaults database whenever its version (row
// "_tableVersion") differs from the defaults'.
class TableTranslations : public DatabaseBase
{
    Q_OBJECT
    Q_PROPERTY(QString languageBinder READ languageBinder NOTIFY languageChanged)
public:
    explicit TableTranslations(QObject* parent = nullptr);

    QString languageBinder() const { return QString(); }
    // The column looked up: the settings key `language` when it names one
    // of the language columns, else "english".
    QString language() const { return m_language; }

    Q_INVOKABLE static bool restoreTableDefaults();
    Q_INVOKABLE QString lookUp(const QString& key);
    Q_INVOKABLE void languageUpdate();

    static bool initializeTable();

signals:
    void languageChanged();

private:
    QString m_language;
};
