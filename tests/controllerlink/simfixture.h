#pragma once

// Shared by the controller-link tests: a simulated board on pseudo-terminals
// in a private folder, driver settings for it, and a capture of log lines.

#include "zemlocom.h"
#include "zsimulator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

struct SimBoard
{
    QTemporaryDir dir;
    std::unique_ptr<zsim::Simulator> sim;

    explicit SimBoard(zsim::Options options = zsim::Options())
    {
        options.dir = dir.path().toStdString();
        sim = std::make_unique<zsim::Simulator>(options);
        std::string error;
        if (!sim->start(&error))
            qFatal("simulator: %s", error.c_str());
    }
    QString path(zsim::PortId p = zsim::PortId::Ui) const { return QString::fromStdString(sim->path(p)); }
    zsim::Simulator* operator->() { return sim.get(); }
};

// Driver settings for the simulated UI port; short windows and no spacing
// unless a test measures them.
inline ZEMLO_COM_PORT_STRUCT simSettings(const QString& port, int maxRxWait = 300, int minTxInterval = 0)
{
    ZEMLO_COM_PORT_STRUCT s;
    s.portName = port;
    s.maxRxWait = maxRxWait;
    s.minTxInterval = minTxInterval;
    return s;
}

inline QByteArray bytes(const zsim::Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

inline zsim::Bytes simBytes(const QByteArray& b)
{
    return zsim::Bytes(b.begin(), b.end());
}

inline double msBetween(zsim::Clock::time_point a, zsim::Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Collects every log line of the process (and passes it on).
class LogCapture
{
public:
    LogCapture()
    {
        m_previous = qInstallMessageHandler(&LogCapture::handler);
        s_self = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    bool contains(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString& l : m_lines) {
            if (l.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LogCapture* self = s_self.load();
        if (!self)
            return;
        {
            // A copy of its own (see tst_zemlocontrol's capture): the text's
            // buffer is Qt's, freed by the writing thread when its qDebug() ends.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_lines << QString(text.constData(), text.size());
        }
        if (self->m_previous)
            self->m_previous(type, context, text);
    }
    static inline std::atomic<LogCapture*> s_self{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
