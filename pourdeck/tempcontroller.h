#pragma once

#include <QQuickItem>

// Watches the temperatures of the board that runs the pour program: the
// system sensor and up to eight processor cores, from the Linux
// hardware-monitor files. Each call of getCurrentTemp returns 0 normal,
// 1 hot or 2 overheating, and writes one short system message when a sensor
// enters its hot or overheating range; the message is not repeated until
// the sensor has left that range again.
//
// A QML type ("MyLibrary" 2.0) that draws nothing; the pour page polls it.
class TempController : public QQuickItem
{
    Q_OBJECT
public:
    explicit TempController(QQuickItem* parent = nullptr);

    static constexpr int maxCores = 8;
    static constexpr double systemHot = 70.0;
    static constexpr double systemOverheating = 75.0;
    // Below the core's own critical temperature.
    static constexpr double coreHotMargin = 10.0;
    static constexpr double coreOverheatingMargin = 5.0;

    Q_INVOKABLE int getCurrentTemp();

private:
    // Reads one sensor file in degrees Celsius; false when it cannot be
    // opened. Text that is no number reads as 0.
    static bool readCelsius(const QString& path, double* celsius);
    static void logMessage(int type, const QString& text);

    bool m_systemHot = false;
    bool m_systemOverheating = false;
    bool m_coreHot[maxCores] = {};
    bool m_coreOverheating[maxCores] = {};
};
