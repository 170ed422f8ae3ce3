/*
 * Builds a fresh install tree for one test by running scripts/make-root on a QTemporaryDir, and
 * points TIDEWELL_ROOT at it while the object lives. The destructor puts the variable back the way
 * it was, or unsets it.
 */
#include "testroot.h"

#include <QDebug>
#include <QDir>
#include <QProcess>

TestRoot::TestRoot(bool setEnvironment)
    : m_dir(QStringLiteral("/tmp/tw-XXXXXX")), m_setEnv(setEnvironment)
{
    // A folder that could not be made leaves m_ok false, and the environment is left untouched.
    if (!m_dir.isValid())
        return;
    QByteArray out;
    const int rc = run(sourceDir() + QStringLiteral("/scripts/make-root"), {m_dir.path()}, &out);
    m_ok = (rc == 0);
    if (!m_ok)
        qWarning() << "make-root failed" << rc << out;
    if (m_setEnv) {
        // The old value is saved so the destructor can restore it, or unset the variable if it had
        // none.
        m_hadRoot = qEnvironmentVariableIsSet("TIDEWELL_ROOT");
        m_oldRoot = qgetenv("TIDEWELL_ROOT");
        qputenv("TIDEWELL_ROOT", QFile::encodeName(m_dir.path()));
    }
}

TestRoot::~TestRoot()
{
    if (m_setEnv) {
        if (m_hadRoot)
            qputenv("TIDEWELL_ROOT", m_oldRoot);
        else
            qunsetenv("TIDEWELL_ROOT");
    }
}

QString TestRoot::sourceDir()
{
    const QString env = qEnvironmentVariable("TIDEWELL_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(TIDEWELL_SOURCE_DIR_DEFAULT) : env;
}

QString TestRoot::buildDir()
{
    const QString env = qEnvironmentVariable("TIDEWELL_BUILD_DIR");
    return env.isEmpty() ? QStringLiteral(TIDEWELL_BUILD_DIR_DEFAULT) : env;
}

int TestRoot::run(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIDEWELL_BUILD_DIR"), buildDir());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // After a timeout the child is killed and reaped before returning.
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAll();
    // -1 means it did not start, -2 means it timed out, -3 means it crashed; otherwise the result
    // is the exit code.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}
