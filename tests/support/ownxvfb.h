#pragma once
// An X server of the test's own, with a known screen size and resolution,
// started before the application object; DISPLAY points at it.

#include <QString>
#include <sys/types.h>

class OwnXvfb
{
public:
    // "1024x768x24" and a resolution for -dpi.
    OwnXvfb(const char* screen, int dpi);
    ~OwnXvfb();
    bool isValid() const { return m_pid > 0 && !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};
