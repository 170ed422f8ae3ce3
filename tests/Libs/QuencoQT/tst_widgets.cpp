// Qt Quick tests of the widget library: TestCase files in qml/ run against
// stand-ins of the program objects that main sets as context properties. Any
// QML warning while they run fails the run.
//
// They run on an X server of the test's own: on a display shared with other
// tests, another window taking the focus deactivates the test's window, and
// Qt Quick cancels a press held in a window that loses the focus (a held
// button stops repeating).
#include "filehelper.h"
#include "mountns.h"
#include "ownxvfb.h"
#include "qmlfileview.h"
#include "standins.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <cstdio>

#include "qmlcontext.h"
#include "quickwarnings.h"

namespace {
int g_warnings = 0;
QtMessageHandler g_previous = nullptr;

void failOnWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !isQuickTestStartupNotice(text)) {
        ++g_warnings;
        fprintf(stderr, "FAIL!  : warning during the QML tests: %s\n", qPrintable(text));
    }
    if (g_previous)
        g_previous(type, context, text);
}
} // namespace

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup()
    {
        // The file helper's fixed folders live in this private tree.
        const QString root = m_dir.path();
        qputenv("TIDEWELL_ROOT", QFile::encodeName(root));
        QDir().mkpath(root + QStringLiteral("/opt/Tidewell/Pictures/Shared"));
        QDir().mkpath(root + QStringLiteral("/opt/Tidewell/Videos/Shared"));
        QDir().mkpath(FileHelper::mediaDirectory());
        QDir().mkpath(root + QStringLiteral("/local"));
        // The first USB drive; without a mount namespace the drive cases skip.
        if (MountNs::active())
            MountNs::mountTmpfs(FileHelper::mediaDirectory() + QStringLiteral("/USB1"), 64 << 20);
        m_files = new TestFiles(root, this);
    }

    ~Setup() override
    {
        // The drive goes before its folder.
        if (MountNs::active())
            MountNs::unmount(FileHelper::mediaDirectory() + QStringLiteral("/USB1"));
    }

public slots:
    void applicationAvailable()
    {
        qmlRegisterType<FileHelper>("MyLibrary", 2, 0, "FileHelper");
        qmlRegisterType<QMLFileView>("MyLibrary", 2, 0, "QMLFileView");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The test log installs its own message handler when the first test
        // case starts and passes nothing on; ours goes on top of it again for
        // each file (and still hands every line to it). QML errors are also
        // counted from the engine itself, whoever handles the messages.
        const QtMessageHandler current = qInstallMessageHandler(failOnWarnings);
        if (current != failOnWarnings)
            g_previous = current;
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings) {
                ++g_warnings;
                fprintf(stderr, "FAIL!  : QML warning during the tests: %s\n", qPrintable(w.toString()));
            }
        });
        QQmlContext* context = engine->rootContext();
        // The program's own publication, with stand-ins where the widgets
        // need no real store.
        WrenchdeckContext objects;
        objects.translations = &m_translations;
        objects.versions = &m_versions;
        objects.dictionary = &m_dictionary;
        objects.fileHelper = &m_fileHelper;
        publishWrenchdeckObjects(context, objects);
        publishWrenchdeckConstants(context);
        context->setContextProperty(QStringLiteral("testFiles"), m_files);
        context->setContextProperty(QStringLiteral("standInTranslations"), &m_translations);
        context->setContextProperty(QStringLiteral("standInVersions"), &m_versions);
        context->setContextProperty(QStringLiteral("standInDictionary"), &m_dictionary);
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tw-widgets-XXXXXX")};
    StandInTranslations m_translations;
    StandInVersions m_versions;
    StandInDictionary m_dictionary;
    FileHelper m_fileHelper;
    TestFiles* m_files = nullptr;
};

int main(int argc, char** argv)
{
    // USB drives are tmpfs mounts of this process only; before any thread.
    MountNs::enter();
    OwnXvfb xvfb("1920x1200x24", 100);
    if (!xvfb.isValid()) {
        fprintf(stderr, "the test's own Xvfb did not start\n");
        return 1;
    }
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "widgets", QUICK_TEST_SOURCE_DIR, &setup);
    if (g_warnings > 0) {
        fprintf(stderr, "%d QML warning(s) during the tests\n", g_warnings);
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_widgets.moc"
