/*
 * Gives the pages their file operations: filtered, sorted folder listings, single-file queries,
 * detection of mounted media drives, a media quota check, a chunked copy that can be stopped,
 * removal of update packages older than the running version, and a folder browser. copyFile and
 * stopCopy share m_copying and m_stopCopy; a stop lands between chunks because copyFile runs the
 * event loop after each one. The browser keeps the current, original and selected paths.
 * setCurrentPath calls readFolder, which emits listChanged; enterFolder and leaveFolder move
 * through folders, and choose emits chooseFile only for a selected file that exists.
 */
#include "filehelper.h"

#include "runningwork.h"
#include "scriptlauncher.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

const QStringList kImagePatterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
const QStringList kVideoPatterns{QStringLiteral("*.mp4"), QStringLiteral("*.wmv")};

// Maps a listing kind to its name patterns; any number without a case gives an empty list.
QStringList patternsOf(int kind)
{
    switch (kind) {
    case 1: return kImagePatterns;
    case 2: return kVideoPatterns;
    case 4: return {QStringLiteral("*-config*.tar.gz")};
    case 5: return kVideoPatterns + kImagePatterns;
    case 6: return {QStringLiteral("device-config*.tar.gz")};
    case 7: return {QStringLiteral("flavorCombos.csv")};
    default: return {};
    }
}

// Each wildcard becomes an anchored expression, so "*.png" matches "a.png" but not "a.png.bak". An
// empty pattern list matches nothing, so with no filter names readFolder shows only folders.
bool matchesAny(const QString& name, const QStringList& patterns, Qt::CaseSensitivity cs)
{
    for (const QString& pattern : patterns) {
        QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                              cs == Qt::CaseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                        : QRegularExpression::NoPatternOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

FileHelper::FileHelper(QQuickItem* parent) : QQuickItem(parent) {}

QString FileHelper::mediaDirectory()
{
    // The last part of the home path is appended with no separator: a home of "/home/op" adds "op"
    // straight after mediaDir().
    return TidewellPaths::mediaDir() + QDir(QDir::homePath()).dirName();
}

// ---------------------------------------------------------------- listings

QStringList FileHelper::list(const QString& path, int kind) const
{
    QDir dir(path);
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::NoSymLinks;
    // FolderKind is tested before the 1..7 range, so it always gives folders only; a kind outside
    // the range lists both files and folders.
    if (kind == FolderKind) {
        filters |= QDir::Dirs;
    } else if (kind >= 1 && kind <= 7) {
        filters |= QDir::Files;
        dir.setNameFilters(patternsOf(kind)); // whole names, case ignored
    } else {
        filters |= QDir::Dirs | QDir::Files;
    }
    dir.setFilter(filters);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

QStringList FileHelper::getAllManuals(const QString& path) const { return list(path, AllKind); }
QStringList FileHelper::getAllInFolder(const QString& path) const { return list(path, AllKind); }
QStringList FileHelper::getImagesInFolder(const QString& path) const { return list(path, ImageKind); }
QStringList FileHelper::getVideosInFolder(const QString& path) const { return list(path, VideoKind); }
QStringList FileHelper::getFolders(const QString& path) const { return list(path, FolderKind); }
QStringList FileHelper::getVideosAndImagesInFolder(const QString& path) const { return list(path, MediaKind); }

QStringList FileHelper::getImagesAndFolders(const QString& path) const
{
    // Each part is sorted on its own and then joined, so all folders come before all images.
    return list(path, FolderKind) + list(path, ImageKind);
}

QStringList FileHelper::getVideosAndFolders(const QString& path) const
{
    return list(path, FolderKind) + list(path, VideoKind);
}

QStringList FileHelper::getVideosAndImagesAndFolders(const QString& path) const
{
    return list(path, FolderKind) + list(path, MediaKind);
}

QStringList FileHelper::getConfigFilesAndFolders(const QString& path) const
{
    return list(path, FolderKind) + list(path, ConfigKind);
}

QStringList FileHelper::getIoTConfigFilesAndFolders(const QString& path) const
{
    return list(path, FolderKind) + list(path, IoTConfigKind);
}

QStringList FileHelper::getFlavorComboFilesAndFolders(const QString& path) const
{
    return list(path, FolderKind) + list(path, FlavorComboKind);
}

// ---------------------------------------------------------------- single files

quint32 FileHelper::getFileTime(const QString& fileName) const
{
    struct stat st;
    // On a failed stat the sentinel unreadableTime is returned instead of a time; the modification
    // time is cut to 32 bits.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return unreadableTime;
    return quint32(st.st_mtime);
}

bool FileHelper::isPathFile(const QString& path) const { return QFileInfo(path).isFile(); }
bool FileHelper::isDir(const QString& path) const { return QFileInfo(path).isDir(); }
QString FileHelper::getFileName(const QString& filePath) const { return QFileInfo(filePath).fileName(); }

QString FileHelper::readOneLineFile(const QString& fname) const
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // readLine keeps the line's newline, and qstrnlen then stops at the first NUL byte, so
    // "abc\0def\n" gives "abc". A file that cannot be opened gives an empty string.
    const QByteArray line = file.readLine();
    const int n = int(qstrnlen(line.constData(), uint(line.size())));
    return QString::fromUtf8(line.constData(), n);
}

bool FileHelper::deleteFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    qDebug().noquote() << "FileHelper::deleteFile : " << path;
    return QFile::remove(path);
}

// ---------------------------------------------------------------- drives and space

QStringList FileHelper::findMediaDevices() const
{
    const QString root = mediaDirectory();
    QDir dir(root);
    dir.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    QStringList names;
    struct stat parent;
    // If the media root cannot be stat'ed, no drives are reported.
    if (::stat(QFile::encodeName(root).constData(), &parent) != 0)
        return names;
    for (const QString& name : dir.entryList()) {
        struct stat st;
        const QString path = root + QLatin1Char('/') + name;
        // A plain folder sits on its parent's device; a mount point does not.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev != parent.st_dev)
            names.append(name);
    }
    return names;
}

QString FileHelper::availableDiskSize() const
{
    // Returns whatever text the script prints; nothing is parsed here.
    ScriptLauncher launcher;
    return launcher.launchProgram(QStringLiteral("getDiskSpace.sh"));
}

qint64 FileHelper::storageSpaceSize() const
{
    qint64 total = 0;
    for (const QString& folder : {TidewellPaths::picturesSharedDir(), TidewellPaths::videosSharedDir()}) {
        // Only files directly in the two shared folders count: AllKind also lists subfolders, but
        // isFile skips them and their contents are not summed.
        for (const QString& name : list(folder, AllKind)) {
            const QFileInfo info(folder + QLatin1Char('/') + name);
            if (info.isFile())
                total += info.size();
        }
    }
    return total;
}

bool FileHelper::canCopyMediaFile(const QString& path) const
{
    const QFileInfo info(path);
    // A path that does not exist counts as 0 bytes, so the check then only asks whether what is
    // already stored is under the quota.
    const qint64 size = info.exists() ? info.size() : 0;
    return size + storageSpaceSize() < mediaQuota;
}

QString FileHelper::availableStorageMediaSize() const
{
    return sizeFormat(mediaQuota - storageSpaceSize());
}

QString FileHelper::sizeFormat(qint64 size) const
{
    static const char* const units[] = {" B", " KB", " MB", " GB", " TB"};
    int unit = 0;
    // Each step divides by 1024 and drops the remainder: 1536 gives "1 KB" and 1048575 gives "1023
    // KB". It stops at TB, so larger values stay in TB.
    while (size > 1023 && unit < 4) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size) + QLatin1String(units[unit]);
}

// ---------------------------------------------------------------- copy and clean-up

bool FileHelper::copyFile(const QString& sourceFilename, const QString& destinationFolder)
{
    QFile source(sourceFilename);
    if (!source.exists()) {
        emit error(QStringLiteral("Error: File '") + sourceFilename + QStringLiteral("' doesn't exist."));
        return false;
    }
    if (!source.open(QIODevice::ReadOnly)) {
        emit error(QStringLiteral("Error: Can't access file '") + sourceFilename + QStringLiteral("'."));
        return false;
    }
    if (!QFileInfo(destinationFolder).isDir()) {
        emit error(QStringLiteral("Error: Destination folder doesn't exist."));
        return false;
    }
    // The caller's folder ends in "/": no separator is put in.
    const QString targetName = destinationFolder + QFileInfo(sourceFilename).fileName();
    QFile target(targetName);
    if (target.exists()) {
        emit error(QStringLiteral("Warning: File already exists."));
        return false;
    }
    if (!target.open(QIODevice::WriteOnly)) {
        emit error(QStringLiteral("Error: Permission denied"));
        return false;
    }

    // Held for the whole copy, including every early return below.
    RunningWork::Scope work(QStringLiteral("media copy"));
    m_copying = true;
    // Cleared at the start so a stop left over from before cannot end this copy.
    m_stopCopy = false;
    emit copyBegun();
    QCoreApplication::processEvents();

    const qint64 size = source.size();
    qint64 position = 0;
    qint64 numerator = 0;
    int lastPercent = 0;
    bool ok = true;
    QByteArray buffer;
    while (position < size && !m_stopCopy) {
        // A short read, a short write (full or pulled drive) ends the copy.
        buffer = source.read(copyChunk);
        // The last chunk may be shorter than copyChunk, so the expected length is whatever is
        // left.
        const qint64 expected = qMin(copyChunk, size - position);
        if (buffer.size() != expected || target.write(buffer) != buffer.size()) {
            ok = false;
            break;
        }
        // numerator is 100 times the bytes of the chunks already written, so progress lags one
        // chunk. For a file of exactly four chunks, the passes give nothing, 25, 50 and 75, and
        // the 100 comes after the loop.
        if (position > 0 && size != 0) {
            const int percent = int(numerator / size);
            if (percent != lastPercent) {
                emit copyProgress(percent);
                lastPercent = percent;
            }
        }
        position += copyChunk;
        numerator += 100 * copyChunk;
        // The page stays responsive between chunks.
        QCoreApplication::processEvents();
    }
    m_copying = false;
    // A stop with no write error removes the partial file and returns false without emitting error
    // or copyCompleted.
    if (ok && m_stopCopy) {
        m_stopCopy = false;
        target.close();
        source.close();
        QFile::remove(targetName);
        qDebug().noquote() << "FileHelper::copyFile: stopped," << targetName << "removed";
        return false;
    }
    // flush and the error check after close catch write failures that only show up when buffered
    // data reaches the drive.
    if (ok)
        ok = target.flush();
    target.close();
    if (ok && target.error() != QFileDevice::NoError)
        ok = false;
    source.close();
    // Any failure removes the partial target, so no half-copied file stays in the destination.
    if (!ok) {
        qWarning().noquote() << "FileHelper::copyFile: writing" << targetName << "failed:" << target.errorString();
        QFile::remove(targetName);
        emit error(QStringLiteral("Error: Can't write file '") + targetName + QStringLiteral("'."));
        return false;
    }
    emit copyProgress(100);
    emit copyCompleted();
    return true;
}

void FileHelper::stopCopy()
{
    // Ignored when no copy is running, so it cannot cancel a copy that starts later.
    if (m_copying)
        m_stopCopy = true;
}

void FileHelper::removeOldUpdates(const QString& filePath)
{
    QString current = TidewellPaths::currentVersionDir();
    current.chop(1);
    const quint32 currentTime = getFileTime(current);
    // Without the version's own time every package would count as older.
    if (currentTime == unreadableTime) {
        qWarning().noquote() << "FileHelper::removeOldUpdates: no time for" << current << "- nothing deleted";
        return;
    }
    // filePath + name adds no separator, so filePath must end in "/"; folders in filePath are
    // checked by time as well.
    for (const QString& name : getAllInFolder(filePath)) {
        const QString path = filePath + name;
        if (getFileTime(path) < currentTime) {
            deleteFile(path);
            qDebug().noquote() << "Delete old update file " << path;
        }
    }
}

// ---------------------------------------------------------------- browser

void FileHelper::setCurrentPath(const QString& path)
{
    // Only the first call fixes the original path, and it keeps it as given rather than made
    // absolute.
    if (m_currentPath.isEmpty())
        m_originalPath = path;
    m_currentPath = QFileInfo(path).absoluteFilePath();
    readFolder();
}

void FileHelper::readFolder()
{
    m_folderEntries.clear();
    QDir dir(m_currentPath);
    dir.setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Readable);
    dir.setSorting(QDir::DirsFirst | QDir::Type | QDir::Name);
    // Folders come first, then files whose names match the filter names with case; entries that
    // cannot be read and symlinks are skipped.
    for (const QFileInfo& info : dir.entryInfoList()) {
        if (info.isDir() || matchesAny(info.fileName(), m_filterNames, Qt::CaseSensitive))
            m_folderEntries.append(info.fileName());
    }
    emit listChanged();
}

void FileHelper::setFilterNames(const QStringList& names)
{
    // The list is not read again here, so new filters show only after the next readFolder.
    if (names != m_filterNames)
        m_filterNames = names;
}

void FileHelper::setDisableChangingDirectory(bool disable)
{
    m_disableChangingDirectory = disable;
    emit disableChangingDirectoryChanged();
}

void FileHelper::enterFolder(const QString& folderName)
{
    const QString entry = m_currentPath + QLatin1Char('/') + folderName;
    const QFileInfo info(entry);
    // m_isFile is true only for an existing file; a name that is neither a file nor a folder is
    // still stored as the selection.
    m_isFile = info.isFile();
    if (info.isDir())
        setCurrentPath(entry);
    else
        m_selectedPath = entry;
    emit enteredChanged();
}

void FileHelper::leaveFolder()
{
    m_isFile = false;
    // Both paths are cleaned and made absolute before the comparison, so "a/b/" and "a/b" count as
    // the same folder and the browser never climbs above its starting folder.
    if (QDir::cleanPath(m_currentPath) != QDir::cleanPath(QFileInfo(m_originalPath).absoluteFilePath())
        && !m_disableChangingDirectory)
        setCurrentPath(QFileInfo(m_currentPath).absolutePath());
    emit enteredChanged();
}

void FileHelper::setOriginalPath()
{
    m_isFile = false;
    emit enteredChanged();
    // The folder on show becomes the new top that leaveFolder will not go above.
    m_originalPath = m_currentPath;
}

void FileHelper::show()
{
    setOriginalPath();
    setVisible(true);
}

void FileHelper::choose()
{
    // A selection that is not an existing file does nothing, and the browser stays visible.
    if (!QFileInfo(m_selectedPath).isFile())
        return;
    setVisible(false);
    emit chooseFile(m_selectedPath);
}
