#pragma once
// Warnings of Qt Quick Test's own start-up that say nothing about the code
// under test: without a window manager, a busy X server may take longer than
// Qt's five seconds to give a fresh test window the focus. A test that needs
// the focus checks it itself.
#include <QString>

inline bool isQuickTestStartupNotice(const QString& text)
{
    return text.endsWith(QLatin1String("window not active after requestActivate()."));
}
