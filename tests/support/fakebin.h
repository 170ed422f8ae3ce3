#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A folder of recording fake programs put first on PATH for the life of the
// object, so code that runs "reboot" or "xset" through PATH (QProcess or the
// shell) runs the fake. Each fake appends one line per call to its record:
// its arguments joined by single spaces.
class FakeBin
{
public:
    FakeBin();
    ~FakeBin();

    // Adds a recording fake `name` that exits with `exitCode`.
    void addRecorder(const QString& name, int exitCode = 0);
    // Adds a recording fake `name` that runs the shell text `body` after
    // recording its call (with the caller's arguments in "$@").
    void addScript(const QString& name, const QString& body);
    // The recorded calls of `name`, one entry per call.
    QStringList calls(const QString& name) const;
    void clear(const QString& name);

    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
