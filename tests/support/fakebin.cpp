/*
 * Writes the fake programs and reads back their records. Each fake is a sh script in a private
 * temporary folder put first on PATH; it appends its arguments to name.calls beside itself, then
 * either exits with a set code or runs a given body. calls() reads that record back and clear()
 * deletes it, so the next calls() starts empty. Construction and destruction change the process's
 * PATH, so other code sees the fakes only while the object lives.
 */
#include "fakebin.h"

#include <QFile>

FakeBin::FakeBin()
    : m_dir(QStringLiteral("/tmp/tw-bin-XXXXXX")), m_oldPath(qgetenv("PATH"))
{
    // Prepended, so a fake shadows any real program of the same name.
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
}

FakeBin::~FakeBin()
{
    // Restores the saved PATH. m_dir is destroyed only after this body runs, so the folder is
    // removed once nothing points at it.
    qputenv("PATH", m_oldPath);
}

void FakeBin::addRecorder(const QString& name, int exitCode)
{
    QFile f(m_dir.path() + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // %1 is the folder, %2 the name, %3 the exit code. After addRecorder("reboot", 1), running
    // "reboot -f now" appends "-f now" and exits 1.
    f.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> \"%1/%2.calls\"\nexit %3\n")
                .arg(m_dir.path(), name)
                .arg(exitCode)
                .toUtf8());
    f.close();
    // Owner-only read, write and execute are enough for the test process to run it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeBin::calls(const QString& name) const
{
    QFile f(m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
    // A fake never called has no record, so the result is an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last item, which is dropped: "a\nb\n" gives ["a", "b"].
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void FakeBin::clear(const QString& name)
{
    QFile::remove(m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
}

void FakeBin::addScript(const QString& name, const QString& body)
{
    QFile f(m_dir.path() + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The multi-argument arg() fills all three at once, so a % sequence inside body is not
    // substituted again.
    f.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> \"%1/%2.calls\"\n%3\n")
                .arg(m_dir.path(), name, body)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
