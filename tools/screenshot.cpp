/*
 * Saves a capture of the primary screen as a PNG under a dated name that avoids existing files.
 * newGenericScreenshot calls newScreenshot with the stored base, which asks fileNameFor for
 * today's name.
 */
#include "screenshot.h"

#include "clock.h"
#include "systemmessage.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPixmap>
#include <QScreen>

Screenshot::Screenshot(const QString& folder, const QString& base, QObject* parent)
    : QObject(parent), m_folder(folder), m_base(base)
{
}

QString Screenshot::fileNameFor(const QString& base, const QDate& date) const
{
    // Month and day are unpadded and there is no year, e.g. folder "/shots/", base "home" and 5
    // March give "/shots/home_3_5".
    const QString stem = m_folder + base + QStringLiteral("_%1_%2").arg(date.month()).arg(date.day());
    QString name = stem + QStringLiteral(".png");
    // Tries "(1)", "(2)" and so on until a name is free; the n > 0 test ends the search once the
    // 16-bit counter wraps.
    for (qint16 n = 1; QFileInfo::exists(name) && n > 0; ++n)
        name = stem + QStringLiteral("(%1).png").arg(n);
    return name;
}

bool Screenshot::newScreenshot(const QString& baseFilename)
{
    qDebug() << "taking a new screenshot!!!";
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qDebug() << "Error getting window for screenshot";
        return false;
    }
    // Window id 0 grabs the whole screen, not one window.
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull()) {
        qDebug() << "Error getting screenshot";
        return false;
    }
    const QString name = fileNameFor(baseFilename, Clock::now().date());
    const bool saved = pixmap.save(name, "PNG");
    if (!saved)
        qDebug().noquote() << "Error saving file" << name;
    return saved;
}

bool Screenshot::newGenericScreenshot()
{
    if (newScreenshot(m_base))
        return true;
    SystemMessage::Message message;
    message.service = SystemMessage::ServiceWrenchdeck;
    message.type = SystemMessage::TypeWarning;
    message.text = QStringLiteral("Screen capture failed");
    message.time = Clock::now();
    // The mutex stays held until the function returns, covering the log call.
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::log(message);
    return false;
}
