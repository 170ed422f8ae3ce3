#pragma once
// Stand-ins for the program objects that the widgets reach through context
// properties and registered types, with hooks for the tests.

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

// qenTranslations: lookUp answers the key, with a prefix that the tests set to
// see texts follow a language change.
class StandInTranslations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString languageBinder READ languageBinder NOTIFY languageChanged)
public:
    using QObject::QObject;
    QString languageBinder() const { return QString(); }
    Q_INVOKABLE QString lookUp(const QString& key) { return m_prefix + key; }
    Q_INVOKABLE void languageUpdate() { emit languageChanged(); }
    Q_INVOKABLE void setPrefix(const QString& prefix)
    {
        m_prefix = prefix;
        emit languageChanged();
    }
signals:
    void languageChanged();

private:
    QString m_prefix;
};

// qenVersions
class StandInVersions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString getUIVersion() const { return QStringLiteral("1.03.00"); }
    Q_INVOKABLE bool ifDevelopmentMode() const { return m_development; }
    Q_INVOKABLE void setDevelopmentMode(bool on) { m_development = on; }

private:
    bool m_development = false;
};

// qenTableDictionary over a map
class StandInDictionary : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString getDictionaryValue(const QString& name) const { return m_values.value(name).toString(); }
    Q_INVOKABLE QString getDictionaryValue(const QString& name, const QString& defaultValue)
    {
        if (!m_values.contains(name))
            m_values.insert(name, defaultValue);
        return m_values.value(name).toString();
    }
    Q_INVOKABLE bool setDictionaryValue(const QString& name, const QString& value)
    {
        m_values.insert(name, value);
        return true;
    }

private:
    QVariantMap m_values;
};

// FileHelper (module "MyLibrary" 2.0) and qenFileHelper: the listings, drives,
// copy and delete the file widgets use, on real folders. Drives are the
// folders of the media directory; the media allowance is set by the tests.
class StandInFileHelper : public QQuickItem
{
    Q_OBJECT
public:
    explicit StandInFileHelper(QQuickItem* parent = nullptr);

    static QString mediaDirectory;
    static qint64 mediaAllowance;

    Q_INVOKABLE QStringList getAllInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getImagesInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getVideosInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndImagesInFolder(const QString& path) const;
    Q_INVOKABLE QStringList getFolders(const QString& path) const;
    Q_INVOKABLE QStringList getImagesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getVideosAndImagesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getConfigFilesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getIoTConfigFilesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList getFlavorComboFilesAndFolders(const QString& path) const;
    Q_INVOKABLE QStringList findMediaDevices() const;
    Q_INVOKABLE bool isDir(const QString& path) const;
    Q_INVOKABLE bool isPathFile(const QString& path) const;
    Q_INVOKABLE QString getFileName(const QString& filePath) const;
    Q_INVOKABLE bool canCopyMediaFile(const QString& path) const;
    Q_INVOKABLE bool copyFile(const QString& sourceFilename, const QString& destinationFolder);
    Q_INVOKABLE bool deleteFile(const QString& path);

signals:
    void copyCompleted();
    void copyBegun();
    void error(QString message);
    void copyProgress(int value);
    void message(QString message);

private:
    QStringList files(const QString& path, const QStringList& patterns) const;
};

// testFiles: what the QML tests need of the file system and the window.
class TestFiles : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString root READ root CONSTANT)
    Q_PROPERTY(QStringList widgetFiles READ widgetFiles CONSTANT)
public:
    explicit TestFiles(const QString& root, QObject* parent = nullptr);
    QString root() const { return m_root; }
    QStringList widgetFiles() const;

    Q_INVOKABLE bool writeFile(const QString& path, int size);
    Q_INVOKABLE bool writeImage(const QString& path, int width, int height);
    Q_INVOKABLE bool makeFolder(const QString& path);
    Q_INVOKABLE bool removePath(const QString& path);
    Q_INVOKABLE bool exists(const QString& path) const;
    Q_INVOKABLE qint64 fileSize(const QString& path) const;
    Q_INVOKABLE void setMediaAllowance(qint64 bytes);
    // Grabs the window of item (QQuickWindow::grabWindow) into <dir>/<name>.png.
    Q_INVOKABLE QString saveScreenshot(QQuickItem* item, const QString& name);

private:
    QString m_root;
};
