/*
 * Gives the QML widget tests a file system they can shape and a way to save screenshots. Files and
 * folders are written at the paths the caller gives, with parent folders made first. USB drives
 * are tmpfs mounts handled through MountNs under FileHelper's media directory. m_root is only kept
 * for the root property.
 */
#include "standins.h"

#include "filehelper.h"
#include "mountns.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QQuickWindow>

TestFiles::TestFiles(const QString& root, QObject* parent) : QObject(parent), m_root(root) {}

QStringList TestFiles::widgetFiles() const
{
    QStringList urls;
    // The folders are listed in this order, and the names inside each folder are sorted. For
    // example ":/Libs/QuencoQT/qml" with "Widget_Button.qml" gives
    // "qrc:/Libs/QuencoQT/qml/Widget_Button.qml", because the leading colon of the resource path
    // follows "qrc".
    for (const QString& folder : {QStringLiteral(":/Libs/QuencoQT/qml"), QStringLiteral(":/Wrenchdeck/qml")}) {
        const QStringList names = QDir(folder).entryList({QStringLiteral("Widget_*.qml"), QStringLiteral("ComboBoxDropdown.qml")},
                                                         QDir::Files, QDir::Name);
        for (const QString& name : names)
            urls << QStringLiteral("qrc") + folder + QLatin1Char('/') + name;
    }
    return urls;
}

bool TestFiles::writeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The result is true only when all size bytes of 'x' were written.
    return f.write(QByteArray(size, 'x')) == size;
}

bool TestFiles::writeImage(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 174, 239));
    return image.save(path, "PNG");
}

bool TestFiles::makeFolder(const QString& path) { return QDir().mkpath(path); }
bool TestFiles::removePath(const QString& path)
{
    QFileInfo info(path);
    // A folder goes with everything inside it; any other path is removed as a single file.
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

bool TestFiles::exists(const QString& path) const { return QFileInfo::exists(path); }
qint64 TestFiles::fileSize(const QString& path) const { return QFileInfo(path).size(); }
bool TestFiles::writeSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Growing an empty file with resize writes no data, so the file has the requested size without
    // filling it.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

bool TestFiles::drivesAvailable() const { return MountNs::active(); }
QString TestFiles::whyNoDrives() const { return MountNs::whyNot(); }

bool TestFiles::mountDrive(const QString& name, qint64 bytes)
{
    return MountNs::mountTmpfs(FileHelper::mediaDirectory() + QLatin1Char('/') + name, bytes);
}

bool TestFiles::unmountDrive(const QString& name)
{
    const QString path = FileHelper::mediaDirectory() + QLatin1Char('/') + name;
    // The folder is removed only after a successful unmount; if the unmount fails, the folder
    // stays.
    return MountNs::unmount(path) && QDir(path).removeRecursively();
}

QString TestFiles::saveScreenshot(QQuickItem* item, const QString& name)
{
    // Returns an empty string when there is no item or window, and also when saving fails. A name
    // used again overwrites the earlier picture.
    if (!item || !item->window())
        return QString();
    const QString dir = QStringLiteral(WIDGET_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = item->window()->grabWindow();
    return image.save(path) ? path : QString();
}
