#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The sales-data export: two CSV files on a USB drive, "Marketing-Values"
// (the syrups with their ratios and water types, then the water lines with
// their flow rates) and "Marketing-Data" (one line per statistics hour row),
// each named "<kind>-MM-dd-yyyy-HHmm.csv" after the moment it is written, in
// "/media/<user>/<drive>/". UTF-8 without byte-order mark, "," between
// fields, "\n" after every line; a field holding ",", a double quote or a
// line break is quoted (quotes doubled), every other field stands as it is.
class MarketingDataExport : public QObject
{
    Q_OBJECT
public:
    explicit MarketingDataExport(QObject* parent = nullptr);

    // File 1, then, only when that worked, file 2; true when both were
    // written whole.
    Q_INVOKABLE bool exportData(const QString& mediaDeviceName);
    // Empties the sales data (the statistics tables back to the defaults);
    // false when that could not be done.
    Q_INVOKABLE bool clearMarketingData();

    bool exportMarketingValues(const QString& mediaDeviceName);
    bool exportMarketingData(const QString& mediaDeviceName);

    // The drive's folder, with a trailing "/".
    static QString targetFolder(const QString& mediaDeviceName);
    // A field as it stands in a line.
    static QString csvField(const QString& text);
    // The file contents, as written.
    static QByteArray marketingValuesContent();
    static QByteArray marketingDataContent();

private:
    // "MM-dd-yyyy-HHmm" of now.
    static QString stamp();
    static bool writeFile(const QString& mediaDeviceName, const QString& kind, const QString& stamp,
                          const QByteArray& content);
};
