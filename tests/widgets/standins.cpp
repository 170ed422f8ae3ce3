#include "standins.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QQuickWindow>

QString StandInFileHelper::mediaDirectory;
// Default allowance of 10 * 1024^3 bytes, shared by all instances until a test changes it.
qint64 StandInFileHelper::mediaAllowance = 10737418240LL;

namespace {
const QStringList kImages{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
const QStringList kVideos{QStringLiteral("*.mp4"), QStringLiteral("*.wmv")};

// Orders names ignoring case, so "b.png" comes before "C.png"; QDir's own Name sort would put
// "C.png" first.
QStringList sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}
} // namespace

StandInFileHelper::StandInFileHelper(QQuickItem* parent) : QQuickItem(parent) {}

// QDir::CaseSensitive makes the patterns match with case, so "A.PNG" is not listed by "*.png";
// symlinked files are left out.
QStringList StandInFileHelper::files(const QString& path, const QStringList& patterns) const
{
    QDir dir(path);
    dir.setNameFilters(patterns);
    return sortedNames(dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive));
}

QStringList StandInFileHelper::getAllInFolder(const QString& path) const
{
    // Files and folders in one list, sorted together ignoring case, without "." and "..".
    return sortedNames(QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks));
}

QStringList StandInFileHelper::getImagesInFolder(const QString& path) const { return files(path, kImages); }
QStringList StandInFileHelper::getVideosInFolder(const QString& path) const { return files(path, kVideos); }
QStringList StandInFileHelper::getVideosAndImagesInFolder(const QString& path) const
{
    return files(path, kVideos + kImages);
}

QStringList StandInFileHelper::getFolders(const QString& path) const
{
    return sortedNames(QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks));
}

QStringList StandInFileHelper::getImagesAndFolders(const QString& path) const
{
    // The two parts are sorted separately and joined, so every folder comes before every image
    // whatever the names.
    return getFolders(path) + getImagesInFolder(path);
}
QStringList StandInFileHelper::getVideosAndFolders(const QString& path) const
{
    return getFolders(path) + getVideosInFolder(path);
}
QStringList StandInFileHelper::getVideosAndImagesAndFolders(const QString& path) const
{
    return getFolders(path) + getVideosAndImagesInFolder(path);
}
QStringList StandInFileHelper::getConfigFilesAndFolders(const QString& path) const
{
    return getFolders(path) + files(path, {QStringLiteral("*-config*.tar.gz")});
}
QStringList StandInFileHelper::getIoTConfigFilesAndFolders(const QString& path) const
{
    return getFolders(path) + files(path, {QStringLiteral("device-config*.tar.gz")});
}
QStringList StandInFileHelper::getFlavorComboFilesAndFolders(const QString& path) const
{
    return getFolders(path) + files(path, {QStringLiteral("flavorCombos.csv")});
}

QStringList StandInFileHelper::findMediaDevices() const
{
    // Every folder in mediaDirectory counts as a drive, with no mount check, sorted by QDir::Name,
    // which takes case into account.
    return QDir(mediaDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool StandInFileHelper::isDir(const QString& path) const { return QFileInfo(path).isDir(); }
bool StandInFileHelper::isPathFile(const QString& path) const { return QFileInfo(path).isFile(); }
QString StandInFileHelper::getFileName(const QString& filePath) const { return QFileInfo(filePath).fileName(); }

bool StandInFileHelper::canCopyMediaFile(const QString& path) const
{
    // A missing file has size 0 and so passes whenever the allowance is above 0; a file exactly
    // the allowance's size is refused.
    return QFileInfo(path).size() < mediaAllowance;
}

// Each check emits error and returns false before the target is created, so a failed check leaves
// nothing behind; only after the target opens are copyBegun, the progress values and copyCompleted
// emitted.
bool StandInFileHelper::copyFile(const QString& sourceFilename, const QString& destinationFolder)
{
    QFile source(sourceFilename);
    if (!source.exists()) {
        emit error(QStringLiteral("Error: File '%1' doesn't exist.").arg(sourceFilename));
        return false;
    }
    if (!source.open(QIODevice::ReadOnly)) {
        emit error(QStringLiteral("Error: Can't access file '%1'.").arg(sourceFilename));
        return false;
    }
    if (!QFileInfo(destinationFolder).isDir()) {
        emit error(QStringLiteral("Error: Destination folder doesn't exist."));
        return false;
    }
    // No separator is added, so destinationFolder must end in "/".
    QFile target(destinationFolder + QFileInfo(sourceFilename).fileName());
    if (target.exists()) {
        emit error(QStringLiteral("Warning: File already exists."));
        return false;
    }
    if (!target.open(QIODevice::WriteOnly)) {
        emit error(QStringLiteral("Error: Permission denied"));
        return false;
    }
    emit copyBegun();
    // Lets the page react to copyBegun before the loop starts.
    QCoreApplication::processEvents();
    const qint64 chunk = 4096;
    const qint64 size = source.size();
    int last = 0;
    for (qint64 done = 0; done < size; done += chunk) {
        target.write(source.read(chunk));
        // The percent counts the chunk being written. With size 10000, the first pass gives
        // 4096*100/10000 = 40, the second 81 and the third 122, which is held back by the < 100
        // test. A 0-byte file skips the loop, so it never divides by zero.
        const int percent = int((done + chunk) * 100 / size);
        if (percent != last && percent < 100) {
            last = percent;
            emit copyProgress(percent);
            QCoreApplication::processEvents();
        }
    }
    // Always sent once at the end, so 100 arrives exactly one time.
    emit copyProgress(100);
    target.close();
    source.close();
    emit copyCompleted();
    return true;
}

bool StandInFileHelper::deleteFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    return QFile::remove(path);
}

TestFiles::TestFiles(const QString& root, QObject* parent) : QObject(parent), m_root(root) {}

QStringList TestFiles::widgetFiles() const
{
    QStringList urls;
    // The library folder is read first, then the program's; within each folder the names are in
    // QDir::Name order.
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
    // The parent folder is made first so a test can write into a tree that is not there yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when all size bytes were written; an existing file is truncated first.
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
    // A folder goes with everything in it; anything else is removed as a single file.
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

bool TestFiles::exists(const QString& path) const { return QFileInfo::exists(path); }
qint64 TestFiles::fileSize(const QString& path) const { return QFileInfo(path).size(); }
// Writes the static value, so it affects every StandInFileHelper, including ones already made.
void TestFiles::setMediaAllowance(qint64 bytes) { StandInFileHelper::mediaAllowance = bytes; }

QString TestFiles::saveScreenshot(QQuickItem* item, const QString& name)
{
    // Without an item or a window there is nothing to grab, and the empty string tells the caller
    // it failed.
    if (!item || !item->window())
        return QString();
    const QString dir = QStringLiteral(WIDGET_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = item->window()->grabWindow();
    // Returns the full path on success so the test can report where the image went, or an empty
    // string if saving failed.
    return image.save(path) ? path : QString();
}
