#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

// The service program's toolbox for files: listings of a folder by kind of
// media, a small folder browser for the library's file choosers, the USB
// drives mounted under the media folder, disk space, the quota of the shared
// media folders, a chunked copy with progress signals and the clean-up of
// old update packages. A QQuickItem so that a page can place one as a visual
// item (Widget_FileDialog is one); main creates one more as `qenFileHelper`.
// GUI thread only; every call reads the file system afresh.
class FileHelper : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList folderEntries READ folderEntries NOTIFY listChanged)
    Q_PROPERTY(QString selectedPath READ selectedPath NOTIFY chooseFile)
    Q_PROPERTY(QString currentPath READ currentPath WRITE setCurrentPath NOTIFY listChanged)
    Q_PROPERTY(bool isFile READ isFile NOTIFY enteredChanged)
    Q_PROPERTY(QStringList filterNames READ filterNames WRITE setFilterNames)
    Q_PROPERTY(bool disableChangingDirectory READ disableChangingDirectory WRITE setDisableChangingDirectory
                   NOTIFY disableChangingDirectoryChanged)

public:
    explicit FileHelper(QQuickItem* parent = nullptr);

    // The shared media folders hold at most this many bytes together.
    static constexpr qint64 mediaQuota = 10737418240LL;
    // Copies go in chunks of this size.
    static constexpr qint64 copyChunk = 1048576;
    // getFileTime's answer when a file's time cannot be read.
    static constexpr quint32 unreadableTime = 4294967295U;

    // The folder the USB drives are mounted in: the media folder followed by
    // the name of the user's home folder (the pages' MEDIA_DIRECTORY).
    static QString mediaDirectory();

    QStringList folderEntries() const { return m_folderEntries; }
    QString selectedPath() const { return m_selectedPath; }
    QString currentPath() const { return m_currentPath; }
    bool isFile() const { return m_isFile; }
    QStringList filterNames() const { return m_filterNames; }
    bool disableChangingDirectory() const { return m_disableChangingDirectory; }

    void setCurrentPath(const QString& path);
    void setFilterNames(const QStringList& names);
    void setDisableChangingDirectory(bool disable);

    // Listings: entry names without folder part.
    Q_INVOKABLE QStringList getAllManuals(const QString& path) const;
    Q_INVOKABLE QStringList getAllInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getImagesInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getVideosInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getFolders(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndImagesInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getImagesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndImagesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getConfigFilesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getIoTConfigFilesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getFlavorComboFilesAndFolders(const QString& path) const;

    // Single files.
    Q_INVOKABLE quint32 getFileTime(const QString& fileName) const;
    Q_INVOKABLE bool isPathFile(const QString& path) const;
    Q_INVOKABLE bool isDir(const QString& path) const;
    Q_INVOKABLE QString getFileName(const QString& filePath) const;
    Q_INVOKABLE QString readOneLineFile(const QString& fname) const;
    Q_INVOKABLE bool deleteFile(const QString& path);

    // Drives and space.
    Q_INVOKABLE QStringList findMediaDevices() const;
    Q_INVOKABLE QString availableDiskSize() const;
    Q_INVOKABLE qint64 storageSpaceSize() const;
    Q_INVOKABLE bool canCopyMediaFile(const QString& path) const;
    Q_INVOKABLE QString availableStorageMediaSize() const;
    Q_INVOKABLE QString sizeFormat(qint64 size) const;

    // Copy and clean-up. A copy is running work of the program (RunningWork)
    // from copyBegun until it returns.
    Q_INVOKABLE bool copyFile(const QString& sourceFilename, const QString& destinationFolder);
    // Stops the running copy after its current chunk: copyFile removes what
    // it wrote and returns false, without copyCompleted or error. Nothing
    // when no copy runs.
    Q_INVOKABLE void stopCopy();
    Q_INVOKABLE void removeOldUpdates(const QString& filePath);

    // The browser.
    Q_INVOKABLE void enterFolder(const QString& folderName);
    Q_INVOKABLE void leaveFolder();
    Q_INVOKABLE void setOriginalPath();
    Q_INVOKABLE void show();
    Q_INVOKABLE void choose();

signals:
    void copyCompleted();
    void copyBegun();
    void error(QString message);
    void copyProgress(int value);
    void message(QString message);
    void listChanged();
    void chooseFile(QString filePath);
    void enteredChanged();
    void disableChangingDirectoryChanged();

private:
    enum Kind { AllKind = 0, ImageKind = 1, VideoKind = 2, FolderKind = 3, ConfigKind = 4,
                MediaKind = 5, IoTConfigKind = 6, FlavorComboKind = 7 };
    QStringList list(const QString& path, int kind) const;
    void readFolder();

    QString m_originalPath;
    QString m_currentPath;
    QString m_selectedPath;
    QStringList m_folderEntries;
    QStringList m_filterNames;
    bool m_isFile = false;
    bool m_disableChangingDirectory = false;
    bool m_copying = false;
    bool m_stopCopy = false;
};
