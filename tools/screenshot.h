#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// Grabs the whole primary screen into a PNG file named after a page and the
// day: folder + base + "_" + month + "_" + day + ".png", or the first free
// "(n).png" beside it. Main's instance is `qenScreenshot`. GUI thread only.
class Screenshot : public QObject
{
    Q_OBJECT
public:
    // `folder` ends in "/"; `base` names the generic captures.
    Screenshot(const QString& folder, const QString& base, QObject* parent = nullptr);

    Q_INVOKABLE bool newScreenshot(const QString& baseFilename);
    // newScreenshot with the construction base; a failure is also stored as
    // the Warning "Screen capture failed".
    Q_INVOKABLE bool newGenericScreenshot();

    // The file a capture of `base` on `date` goes to.
    QString fileNameFor(const QString& base, const QDate& date) const;

private:
    QString m_folder;
    QString m_base;
};
