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
    // A file of `size` bytes that takes no room (holes only).
    Q_INVOKABLE bool writeSparseFile(const QString& path, qint64 size);
    // USB drives: tmpfs mounts of `bytes` under the drive root, in the
    // test's private mount namespace (root only; the cases skip otherwise).
    Q_INVOKABLE bool drivesAvailable() const;
    Q_INVOKABLE QString whyNoDrives() const;
    Q_INVOKABLE bool mountDrive(const QString& name, qint64 bytes);
    Q_INVOKABLE bool unmountDrive(const QString& name);
    // Grabs the window of item (QQuickWindow::grabWindow) into <dir>/<name>.png.
    Q_INVOKABLE QString saveScreenshot(QQuickItem* item, const QString& name);

private:
    QString m_root;
};
