#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh install tree for one test, laid by scripts/make-root in a short
// temporary folder, and TIDEWELL_ROOT pointing at it for this process.
class TestRoot
{
public:
    explicit TestRoot(bool setEnvironment = true);
    ~TestRoot();

    bool isValid() const { return m_ok; }
    QString root() const { return m_dir.path(); }
    // A path under the root: file("/opt/Tidewell/x") -> <root>/opt/Tidewell/x
    QString file(const QString& absolute) const { return m_dir.path() + absolute; }

    static QString sourceDir();
    static QString buildDir();
    // Runs a command, returns its exit code; output goes to the test log.
    static int run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                   int timeoutMs = 60000);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    bool m_hadRoot = false;
    bool m_setEnv = true;
    bool m_ok = false;
};
