/*
 * Holds the process-wide display and model configuration, shared through the getInstance
 * singleton. Construction and initializeAgain run the same two steps in order: initialize copies
 * in the built-in defaults of the system type, read from the dictionary or else from the type
 * file, and readFromDb then overlays the values stored in the dictionary, checking each one and
 * keeping the current value when the stored text is unusable. m_lock guards both steps and
 * saveToDb. readFromDb collects its change signals under the lock and emits them afterwards, while
 * the setters emit at once through assign; each changed property emits its own signal followed by
 * dataChanged.
 */
#include "uiconfig.h"

#include "tabledictionary.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QVector>

namespace {

// Built-in defaults of one known system type, chosen by the type text.
struct TypeDefaults
{
    // Matched against the type text and copied into m_systemName.
    const char* text; // also the system name
    UiConfig::SystemType type;
    const char* model;
    int brandWidth, brandHeight, brandSpacing;
    int screenWidth, screenHeight;
    int videoWidth, videoHeight, videoXoffset, videoYoffset;
    int serviceWidth, serviceHeight;
    int mainWidth, mainHeight;
    int numBarrels;
    const char* wifiFccId; // nullptr: the member keeps its value
};

// Set from the table for its type and applied again by every readFromDb, so a value given through
// setWifiFccId does not last past the next read.
const char* const kZemloFccId = "QX7731KVA";

// A side no screen can show (0, negative, or past any display) would leave
// a window, or brand cards, with nothing on them to touch.
const int kLargestShownSide = 16384;

// Compared in this order, case-sensitively and whole.
const TypeDefaults kTypeDefaults[] = {
    {"oskan", UiConfig::OSKAN, "Oskan Pro", 420, 300, 20, 1920, 1080, 1920, 1080, 0, 0, 1920, 1080, 1920, 360, 0,
     nullptr},
    // The service window is one line short of the screen on this model.
    {"zemlo", UiConfig::ZEMLO, "Zemlo", 420, 300, 20, 1920, 1080, 1810, 1080, 0, 55, 1920, 1079, 1920, 360, 4,
     kZemloFccId},
    {"zemlogateway", UiConfig::ZEMLOGATEWAY, "Zemlo Gateway", 420, 300, 10, 800, 480, 0, 0, 0, 0, 800, 480, 800, 480,
     2, nullptr},
};

// A type file shorter than this cannot name a type.
const qint64 kMinTypeFileSize = 3;

} // namespace

// A function-local static: built on the first call, whose constructor runs initialize and
// readFromDb once.
UiConfig* UiConfig::getInstance()
{
    static UiConfig instance;
    return &instance;
}

// Defaults come first and stored values second; in the other order the type table would overwrite
// what was read from the dictionary.
UiConfig::UiConfig()
    : QObject(nullptr)
{
    initialize();
    readFromDb();
}

// A matching type puts the built-in layout back before the stored values are read again, so sizes
// changed only in memory through setters are replaced.
void UiConfig::initializeAgain()
{
    initialize();
    readFromDb();
}

// Returns whether the member changed; setting an equal value emits nothing, so repeated sets of
// the same value cause no updates downstream.
template <typename T>
bool UiConfig::assign(T& member, const T& value, Signal changed)
{
    if (member == value)
        return false;
    member = value;
    emit(this->*changed)();
    emit dataChanged();
    return true;
}

QString UiConfig::systemTypeFromFile() const
{
    const QString path = TidewellPaths::systemTypeFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Failed to open" << path;
        return QString();
    }
    // A file under three bytes gives an empty type text, which matches no entry and leads to
    // UNKNOWN.
    if (file.size() < kMinTypeFileSize) {
        qDebug().noquote() << "Invalid file size (" + path + ")";
        return QString();
    }
    // Trimming removes a trailing newline, so a file holding "zemlo\n" matches the "zemlo" entry.
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    qDebug().noquote() << "System type from file:" << text;
    return text;
}

void UiConfig::initialize()
{
    qDebug() << "Initialize UiConfig";
    // Held across the dictionary read and all field writes; readFromDb takes the same mutex, so
    // the two never interleave.
    QMutexLocker locker(&m_lock);

    QString typeText;
    {
        TableDictionary dictionary; // this thread's connection for the read
        typeText = TableDictionary::getDictionaryValue(QStringLiteral("systemType"));
    }
    // An empty dictionary result, for whatever reason, falls back to the file.
    if (typeText.isEmpty()) {
        qDebug() << "Missing system type, reading from file";
        typeText = systemTypeFromFile();
    }

    // A match overwrites every field the table carries; mainXoffset, mainYoffset and
    // m_system_Model are not in the table and keep their values.
    for (const TypeDefaults& d : kTypeDefaults) {
        if (typeText != QLatin1String(d.text))
            continue;
        m_systemType = d.type;
        m_systemName = QString::fromLatin1(d.text);
        m_systemModel = QString::fromLatin1(d.model);
        m_brandWidth = d.brandWidth;
        m_brandHeight = d.brandHeight;
        m_brandSpacing = d.brandSpacing;
        m_screenWidth = d.screenWidth;
        m_screenHeight = d.screenHeight;
        m_videoWidth = d.videoWidth;
        m_videoHeight = d.videoHeight;
        m_videoXoffset = d.videoXoffset;
        m_videoYoffset = d.videoYoffset;
        m_serviceWidth = d.serviceWidth;
        m_serviceHeight = d.serviceHeight;
        m_mainWidth = d.mainWidth;
        m_mainHeight = d.mainHeight;
        // No type has its own gradient default; each known type starts without it.
        m_mainGradient = false;
        m_numBarrels = d.numBarrels;
        // A null id in the table leaves any earlier FCC id in place.
        if (d.wifiFccId)
            m_wifiFccId = QString::fromLatin1(d.wifiFccId);
        return;
    }

    // With no match only type and model change; name, sizes and barrel count keep whatever they
    // held before.
    qDebug().noquote() << "Invalid system type:" << typeText;
    m_systemType = UNKNOWN;
    m_systemModel = QStringLiteral("Unknown");
}

bool UiConfig::readFromDb()
{
    qDebug() << "Reading configuration...";

    // Change signals go out after the lock is released, so a handler may
    // call back into readFromDb() or saveToDb().
    QVector<Signal> changed;
    {
        QMutexLocker locker(&m_lock);
        TableDictionary dictionary; // this thread's connection for the reads

        // The current model is passed as the default value for this key.
        const QString model = TableDictionary::getDictionaryValue(QStringLiteral("systemModel"), m_systemModel);
        if (model != m_systemModel) {
            m_systemModel = model;
            changed << &UiConfig::systemModelChanged;
        }
        // Derived on every read from the model with spaces turned into underscores, e.g. "Zemlo
        // Gateway" becomes "Zemlo_Gateway"; this path emits no system_ModelChanged.
        m_system_Model = m_systemModel;
        m_system_Model.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (m_systemType == ZEMLO)
            m_wifiFccId = QString::fromLatin1(kZemloFccId);

        // Pairs a dictionary key with the member it sets and the signal to emit when it changes;
        // shownSide turns on the 1 to kLargestShownSide range check.
        struct IntKey
        {
            const char* key;
            int UiConfig::*member;
            Signal changed;
            bool shownSide = false;
        };
        QVector<IntKey> intKeys = {
            {"screenWidth", &UiConfig::m_screenWidth, &UiConfig::screenWidthChanged, true},
            {"screenHeight", &UiConfig::m_screenHeight, &UiConfig::screenHeightChanged, true},
            {"serviceWidth", &UiConfig::m_serviceWidth, &UiConfig::serviceWidthChanged, true},
            {"serviceHeight", &UiConfig::m_serviceHeight, &UiConfig::serviceHeightChanged, true},
            {"videoWidth", &UiConfig::m_videoWidth, &UiConfig::videoWidthChanged},
            {"videoHeight", &UiConfig::m_videoHeight, &UiConfig::videoHeightChanged},
            {"videoXoffset", &UiConfig::m_videoXoffset, &UiConfig::videoXoffsetChanged},
            {"videoYoffset", &UiConfig::m_videoYoffset, &UiConfig::videoYoffsetChanged},
            {"mainWidth", &UiConfig::m_mainWidth, &UiConfig::mainWidthChanged, true},
            {"mainHeight", &UiConfig::m_mainHeight, &UiConfig::mainHeightChanged, true},
        };
        // The gateway's brand cards always keep their built-in size.
        if (m_systemType != ZEMLOGATEWAY) {
            intKeys.append({"brandHeight", &UiConfig::m_brandHeight, &UiConfig::brandHeightChanged, true});
            intKeys.append({"brandWidth", &UiConfig::m_brandWidth, &UiConfig::brandWidthChanged, true});
        }
        // Spacing has no range check, so any integer, 0 and negative values included, is taken.
        intKeys.append({"brandSpacing", &UiConfig::m_brandSpacing, &UiConfig::brandSpacingChanged});

        for (const IntKey& k : qAsConst(intKeys)) {
            int& member = this->*(k.member);
            // E.g. a stored screenWidth of "0" or "20000" is refused and the current 1920 kept,
            // with one warning for the key.
            const int value = k.shownSide ? storedNumber(k.key, member, 1, kLargestShownSide)
                                           : storedNumber(k.key, member);
            // Only changed members queue a signal, and the order of intKeys sets the order in
            // which their signals are emitted.
            if (value != member) {
                member = value;
                changed << k.changed;
            }
        }

        const bool gradient = storedFlag("mainGradient", m_mainGradient);
        if (gradient != m_mainGradient) {
            m_mainGradient = gradient;
            changed << &UiConfig::mainGradientChanged;
        }
        // 0 is a model without barrels; fewer is none a board can have.
        const int barrels = storedNumber("numBarrels", m_numBarrels, 0);
        if (barrels != m_numBarrels) {
            m_numBarrels = barrels;
            changed << &UiConfig::numBarrelsChanged;
        }

        const char* typeName = QMetaEnum::fromType<SystemType>().valueToKey(m_systemType);
        qDebug().noquote() << QStringLiteral("SystemType: %1, SystemModel: %2, FCC ID: %3")
                                  .arg(QString::fromLatin1(typeName), m_systemModel, m_wifiFccId);
        qDebug().noquote() << QStringLiteral("main: %1x%2,%3x%4")
                                  .arg(m_mainWidth)
                                  .arg(m_mainHeight)
                                  .arg(m_brandWidth)
                                  .arg(m_brandHeight);
    }

    // Each queued change emits its own signal and then dataChanged, so dataChanged fires once per
    // changed property, not once per read.
    for (Signal signal : qAsConst(changed)) {
        emit(this->*signal)();
        emit dataChanged();
    }
    // Always true: a missing or unusable setting falls back to the current value instead of
    // failing the read.
    return true;
}

// The current value is passed as the default and kept when the text is not a base-10 integer
// within least to most; e.g. "0x20" fails to parse and leaves the current value.
int UiConfig::storedNumber(const char* key, int current, int least, int most)
{
    const QString text = TableDictionary::getDictionaryValue(QString::fromLatin1(key), QString::number(current));
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value >= least && value <= most)
        return value;
    reportUnusable(key, text, QString::number(current));
    return current;
}

bool UiConfig::storedFlag(const char* key, bool current)
{
    const QString text = TableDictionary::getDictionaryValue(QString::fromLatin1(key),
                                                             current ? QStringLiteral("true") : QStringLiteral("false"));
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("false"))
        return lower == QLatin1String("true");
    reportUnusable(key, text, current ? QStringLiteral("true") : QStringLiteral("false"));
    return current;
}

void UiConfig::reportUnusable(const char* key, const QString& text, const QString& used)
{
    const QString name = QString::fromLatin1(key);
    // Once a key is in m_reported, later unusable values for it are not logged again, so repeated
    // reads do not flood the log.
    if (m_reported.contains(name))
        return;
    m_reported.insert(name);
    // Texts longer than 40 characters are cut to 40 plus "..." in the message.
    const QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    qWarning().noquote() << QStringLiteral("setting \"%1\" holds \"%2\", no usable value of its type: %3 is used, "
                                           "the stored text is left as it is")
                                .arg(name, shown, used);
}

bool UiConfig::saveToDb()
{
    // Only the gradient and the barrel count are written; the other fields set through setters are
    // not stored here.
    QMutexLocker locker(&m_lock);
    TableDictionary dictionary; // this thread's connection for the writes
    const bool gradientSaved = TableDictionary::setDictionaryValue(QStringLiteral("mainGradient"), m_mainGradient);
    const bool barrelsSaved = TableDictionary::setDictionaryValue(QStringLiteral("numBarrels"), m_numBarrels);
    // Both writes are attempted even when the first fails; the result is true only when both
    // succeed.
    const bool saved = gradientSaved && barrelsSaved;
    qDebug() << "System config saved to DB:" << saved;
    return saved;
}

// The setters take no lock and emit at once, unlike readFromDb.
void UiConfig::setSystemType(SystemType value) { assign(m_systemType, value, &UiConfig::systemTypeChanged); }
void UiConfig::setSystemName(const QString& value) { assign(m_systemName, value, &UiConfig::systemNameChanged); }
void UiConfig::setBrandWidth(int value) { assign(m_brandWidth, value, &UiConfig::brandWidthChanged); }
void UiConfig::setBrandHeight(int value) { assign(m_brandHeight, value, &UiConfig::brandHeightChanged); }
void UiConfig::setBrandSpacing(int value) { assign(m_brandSpacing, value, &UiConfig::brandSpacingChanged); }
void UiConfig::setScreenWidth(int value) { assign(m_screenWidth, value, &UiConfig::screenWidthChanged); }
void UiConfig::setScreenHeight(int value) { assign(m_screenHeight, value, &UiConfig::screenHeightChanged); }
void UiConfig::setVideoWidth(int value) { assign(m_videoWidth, value, &UiConfig::videoWidthChanged); }
void UiConfig::setVideoHeight(int value) { assign(m_videoHeight, value, &UiConfig::videoHeightChanged); }
void UiConfig::setVideoXoffset(int value) { assign(m_videoXoffset, value, &UiConfig::videoXoffsetChanged); }
void UiConfig::setVideoYoffset(int value) { assign(m_videoYoffset, value, &UiConfig::videoYoffsetChanged); }
void UiConfig::setServiceWidth(int value) { assign(m_serviceWidth, value, &UiConfig::serviceWidthChanged); }
void UiConfig::setServiceHeight(int value) { assign(m_serviceHeight, value, &UiConfig::serviceHeightChanged); }
void UiConfig::setMainWidth(int value) { assign(m_mainWidth, value, &UiConfig::mainWidthChanged); }
void UiConfig::setMainHeight(int value) { assign(m_mainHeight, value, &UiConfig::mainHeightChanged); }
void UiConfig::setMainXoffset(int value) { assign(m_mainXoffset, value, &UiConfig::mainXoffsetChanged); }
void UiConfig::setMainYoffset(int value) { assign(m_mainYoffset, value, &UiConfig::mainYoffsetChanged); }
void UiConfig::setMainGradient(bool value) { assign(m_mainGradient, value, &UiConfig::mainGradientChanged); }
void UiConfig::setNumBarrels(int value) { assign(m_numBarrels, value, &UiConfig::numBarrelsChanged); }
void UiConfig::setSystemModel(const QString& value) { assign(m_systemModel, value, &UiConfig::systemModelChanged); }
void UiConfig::setSystem_Model(const QString& value) { assign(m_system_Model, value, &UiConfig::system_ModelChanged); }
void UiConfig::setWifiFccId(const QString& value) { assign(m_wifiFccId, value, &UiConfig::wifiFccIdChanged); }
