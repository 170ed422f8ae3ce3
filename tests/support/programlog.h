#pragma once
// The program's log as it reaches the log file: while a ProgramLog lives,
// the programs' own message handler is installed and standard output (where
// it writes, and what the installed system keeps as the log file) goes to a
// file of its own. When it ends, the previous handler and standard output
// come back, and what was written is copied to standard output, so that a
// failure reported meanwhile is still seen. Links tidewell_shared.
#include "logger.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class ProgramLog
{
public:
    ProgramLog()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        m_previous = qInstallMessageHandler(myMessageHandler);
    }
    ~ProgramLog()
    {
        qInstallMessageHandler(m_previous);
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        const QByteArray text = written();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // The lines written so far.
    QStringList lines() const
    {
        QStringList out = QString::fromUtf8(written()).split(QLatin1Char('\n'));
        out.removeAll(QString());
        return out;
    }
    // How many of them contain text.
    int count(const QString& text) const { return lines().filter(text).size(); }
    // Bytes written so far.
    qint64 size() const { return written().size(); }
    // The longest run of lines in a row with the same text (the time stamp
    // aside): what the flood reboot counts.
    int longestRun() const
    {
        int longest = 0, run = 0;
        QString previous;
        for (const QString& line : lines()) {
            const QString text = line.mid(kStampLength);
            run = text == previous ? run + 1 : 1;
            previous = text;
            longest = qMax(longest, run);
        }
        return longest;
    }

private:
    static constexpr int kStampLength = 17; // "dd-MM-yy hh:mm:ss"

    QByteArray written() const
    {
        std::fflush(stdout);
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryFile m_file;
    int m_saved = -1;
    QtMessageHandler m_previous = nullptr;
};
