#pragma once

#include <climits>

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

// The process-wide system configuration of both touch-screen programs:
// which dispenser model this is, its names, the geometry of the screen, the
// windows and the video area, the brand cards, the gradient flag, the barrel
// count and the radio module's certification id.
//
// The system type is decided once, when the singleton is built: the
// dictionary key `systemType`, or, when that is empty or missing, the file
// systemType.txt of the install folder. Each known type brings built-in
// defaults; the dictionary then overrides most of them and stores the
// defaults it does not have yet. The pages reach the object as
// `systemConfig`.
class UiConfig : public QObject
{
    Q_OBJECT
public:
    enum SystemType {
        UNKNOWN = 0,
        OSKAN = 1,
        ZEMLO = 2,
        ZEMLOGATEWAY = 3,
        TALVO = 4, // never chosen here; pages compare against it
    };
    Q_ENUM(SystemType)

private:
    Q_PROPERTY(SystemType systemType READ systemType WRITE setSystemType NOTIFY systemTypeChanged FINAL)
    Q_PROPERTY(QString systemName READ systemName WRITE setSystemName NOTIFY systemNameChanged FINAL)
    Q_PROPERTY(int brandWidth READ brandWidth WRITE setBrandWidth NOTIFY brandWidthChanged FINAL)
    Q_PROPERTY(int brandHeight READ brandHeight WRITE setBrandHeight NOTIFY brandHeightChanged FINAL)
    Q_PROPERTY(int brandSpacing READ brandSpacing WRITE setBrandSpacing NOTIFY brandSpacingChanged FINAL)
    Q_PROPERTY(int screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenWidthChanged FINAL)
    Q_PROPERTY(int screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged FINAL)
    Q_PROPERTY(int videoWidth READ videoWidth WRITE setVideoWidth NOTIFY videoWidthChanged FINAL)
    Q_PROPERTY(int videoHeight READ videoHeight WRITE setVideoHeight NOTIFY videoHeightChanged FINAL)
    Q_PROPERTY(int videoXoffset READ videoXoffset WRITE setVideoXoffset NOTIFY videoXoffsetChanged FINAL)
    Q_PROPERTY(int videoYoffset READ videoYoffset WRITE setVideoYoffset NOTIFY videoYoffsetChanged FINAL)
    Q_PROPERTY(int serviceWidth READ serviceWidth WRITE setServiceWidth NOTIFY serviceWidthChanged FINAL)
    Q_PROPERTY(int serviceHeight READ serviceHeight WRITE setServiceHeight NOTIFY serviceHeightChanged FINAL)
    Q_PROPERTY(int mainWidth READ mainWidth WRITE setMainWidth NOTIFY mainWidthChanged FINAL)
    Q_PROPERTY(int mainHeight READ mainHeight WRITE setMainHeight NOTIFY mainHeightChanged FINAL)
    Q_PROPERTY(int mainXoffset READ mainXoffset WRITE setMainXoffset NOTIFY mainXoffsetChanged FINAL)
    Q_PROPERTY(int mainYoffset READ mainYoffset WRITE setMainYoffset NOTIFY mainYoffsetChanged FINAL)
    Q_PROPERTY(bool mainGradient READ mainGradient WRITE setMainGradient NOTIFY mainGradientChanged FINAL)
    Q_PROPERTY(int numBarrels READ numBarrels WRITE setNumBarrels NOTIFY numBarrelsChanged FINAL)
    Q_PROPERTY(QString systemModel READ systemModel WRITE setSystemModel NOTIFY systemModelChanged FINAL)
    Q_PROPERTY(QString system_Model READ system_Model WRITE setSystem_Model NOTIFY system_ModelChanged FINAL)
    Q_PROPERTY(QString wifiFccId READ wifiFccId WRITE setWifiFccId NOTIFY wifiFccIdChanged FINAL)

public:
    // The one configuration of the process, built on the first call.
    static UiConfig* getInstance();

    // Plain reads without the lock, for other components.
    int getSystemType() const { return m_systemType; }
    QString getSystemModel() const { return m_systemModel; }
    int getNumBarrels() const { return m_numBarrels; }

    // Re-reads the dictionary; emits the change signals of what changed.
    Q_INVOKABLE bool readFromDb();
    // Decides the system type again and re-reads the dictionary: for a
    // program whose first reading was refused by a locked store (see
    // SqlQuery::NoLockWait) and is repeated once the store can be read.
    void initializeAgain();
    // Stores `mainGradient` and `numBarrels`, nothing else; true when both
    // writes succeeded.
    Q_INVOKABLE bool saveToDb();

    SystemType systemType() const { return m_systemType; }
    QString systemName() const { return m_systemName; }
    int brandWidth() const { return m_brandWidth; }
    int brandHeight() const { return m_brandHeight; }
    int brandSpacing() const { return m_brandSpacing; }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    int videoWidth() const { return m_videoWidth; }
    int videoHeight() const { return m_videoHeight; }
    int videoXoffset() const { return m_videoXoffset; }
    int videoYoffset() const { return m_videoYoffset; }
    int serviceWidth() const { return m_serviceWidth; }
    int serviceHeight() const { return m_serviceHeight; }
    int mainWidth() const { return m_mainWidth; }
    int mainHeight() const { return m_mainHeight; }
    int mainXoffset() const { return m_mainXoffset; }
    int mainYoffset() const { return m_mainYoffset; }
    bool mainGradient() const { return m_mainGradient; }
    int numBarrels() const { return m_numBarrels; }
    QString systemModel() const { return m_systemModel; }
    QString system_Model() const { return m_system_Model; }
    QString wifiFccId() const { return m_wifiFccId; }

    // A write that changes the value emits its change signal and then
    // dataChanged; an equal value emits nothing.
    void setSystemType(SystemType value);
    void setSystemName(const QString& value);
    void setBrandWidth(int value);
    void setBrandHeight(int value);
    void setBrandSpacing(int value);
    void setScreenWidth(int value);
    void setScreenHeight(int value);
    void setVideoWidth(int value);
    void setVideoHeight(int value);
    void setVideoXoffset(int value);
    void setVideoYoffset(int value);
    void setServiceWidth(int value);
    void setServiceHeight(int value);
    void setMainWidth(int value);
    void setMainHeight(int value);
    void setMainXoffset(int value);
    void setMainYoffset(int value);
    void setMainGradient(bool value);
    void setNumBarrels(int value);
    void setSystemModel(const QString& value);
    void setSystem_Model(const QString& value);
    void setWifiFccId(const QString& value);

signals:
    void dataChanged();
    void systemTypeChanged();
    void systemNameChanged();
    void brandWidthChanged();
    void brandHeightChanged();
    void brandSpacingChanged();
    void screenWidthChanged();
    void screenHeightChanged();
    void serviceWidthChanged();
    void serviceHeightChanged();
    void videoWidthChanged();
    void videoHeightChanged();
    void videoXoffsetChanged();
    void videoYoffsetChanged();
    void mainWidthChanged();
    void mainHeightChanged();
    void mainXoffsetChanged();
    void mainYoffsetChanged();
    void systemModelChanged();
    void system_ModelChanged();
    void wifiFccIdChanged();
    void mainGradientChanged();
    void numBarrelsChanged();

protected:
    // Built once by getInstance(); protected so that a test can build a
    // fresh configuration for each of its cases.
    UiConfig();

private:
    using Signal = void (UiConfig::*)();

    void initialize();
    QString systemTypeFromFile() const;

    template <typename T>
    bool assign(T& member, const T& value, Signal changed);
    // A typed setting: the stored value when it is one of its type (for a
    // number, within least..most), else `current` (the built-in value until
    // the store gave a good one). A key that holds no such value is logged
    // once, and its text left as it is.
    int storedNumber(const char* key, int current, int least = INT_MIN, int most = INT_MAX);
    bool storedFlag(const char* key, bool current);
    void reportUnusable(const char* key, const QString& text, const QString& used);

    SystemType m_systemType = UNKNOWN;
    QString m_systemName;
    int m_brandWidth = 0;
    int m_brandHeight = 0;
    int m_brandSpacing = 0;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    int m_videoXoffset = 0;
    int m_videoYoffset = 0;
    int m_serviceWidth = 0;
    int m_serviceHeight = 0;
    int m_mainWidth = 0;
    int m_mainHeight = 0;
    int m_mainXoffset = 0;
    int m_mainYoffset = 0;
    bool m_mainGradient = false;
    int m_numBarrels = 0;
    QString m_systemModel = QStringLiteral("Unknown");
    QString m_system_Model = QStringLiteral("Unknown");
    QString m_wifiFccId;
    // The keys already logged as holding no usable value.
    QSet<QString> m_reported;
    // Held by initialize(), readFromDb() and saveToDb() for their whole run.
    QMutex m_lock;
};
