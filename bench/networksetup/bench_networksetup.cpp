// Figures of the Wi-Fi list, against the NetworkManager stand-in of the
// tests (a private system bus with python3-dbusmock's template):
// - building the model for 50 access points and 20 stored connections,
//   until every row is read from NetworkManager (goal: at most 150 ms),
//   against listing the same objects (every access
//   point's name, address and signal, every stored connection's settings)
//   through NetworkManagerQt alone; the median of several builds of each;
// - what one rescan leaves behind with every row read (as a scrolled list
//   reads them): objects still owned by the controller and resident memory,
//   per rescan over 20 rescans (printed; a superseded model goes when
//   control is back in the event loop, which each round stands for).
// Output lines: "BENCH <stack>.<name> <value> <unit> [goal]".
#include "networkmanageraccesspointlistmodel.h"
#include "nmmock.h"
#include "qmlnetworksetupcontroller.h"

#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WirelessDevice>
#include <NetworkManagerQt/WirelessSetting>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void report(const char* stack, const char* name, double value, const char* unit, const char* goal = "")
{
    std::printf("BENCH %s.%s %.3f %s %s\n", stack, name, value, unit, goal);
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return -1;
}

int descendants(const QObject* o)
{
    return o->findChildren<QObject*>().size();
}

bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Every row's roles, as the list's rows read them.
void readRows(QAbstractItemModel* model)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex idx = model->index(r, 0);
        for (int role = NetworkManagerAccessPointListModel::SsidRole; role <= NetworkManagerAccessPointListModel::UniRole; ++role) {
            if (role != NetworkManagerAccessPointListModel::ConnectionSettingsRole)
                model->data(idx, role);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    NmMock nm;
    if (!nm.start()) {
        std::fprintf(stderr, "the NetworkManager stand-in did not start: %s\n", qPrintable(nm.error()));
        return 1;
    }
    const QString wlan0 = nm.addWifi("1", "wlan0", 100);
    const uint kinds[] = {NmMock::Wpa2Psk, NmMock::Open, NmMock::Wpa2Eap, NmMock::StaticWep};
    for (int i = 0; i < 50; ++i) {
        const QString bssid = QStringLiteral("AA:00:00:00:%1:%2").arg(i / 16, 2, 16, QLatin1Char('0')).arg(i % 16, 2, 16, QLatin1Char('0')).toUpper();
        nm.addAccessPoint(wlan0, QStringLiteral("ap%1").arg(i), QStringLiteral("Net %1").arg(i % 40), bssid,
                          (i * 37) % 100, kinds[i % 4]);
        if (i < 20)
            nm.addWifiConnection(wlan0, QStringLiteral("Net %1").arg(i % 40), bssid, QStringLiteral("key-%1").arg(i));
    }
    NetworkManager::WirelessDevice::Ptr device;
    waitFor([&] {
        for (const auto& d : NetworkManager::networkInterfaces()) {
            if (d->interfaceName() == QLatin1String("wlan0"))
                device = d.objectCast<NetworkManager::WirelessDevice>();
        }
        return device && device->accessPoints().size() == 50 && device->availableConnections().size() == 20;
    });
    if (!device || device->accessPoints().size() != 50) {
        std::fprintf(stderr, "the stand-in's access points did not arrive\n");
        return 1;
    }

    // Building: the model against the same listing through NetworkManagerQt.
    std::printf("BASELINE nmqt wifi\n");
    const QStringList paths = device->accessPoints();
    std::vector<double> baseline, model;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        int seen = 0;
        for (const QString& path : paths) {
            const auto ap = device->findAccessPoint(path);
            seen += ap->ssid().size() + ap->hardwareAddress().size() + ap->signalStrength();
        }
        for (const auto& c : device->availableConnections()) {
            const auto s = c->settings();
            seen += s->id().size()
                    + s->setting(NetworkManager::Setting::Wireless).staticCast<NetworkManager::WirelessSetting>()->bssid().size();
        }
        baseline.push_back(t.nsecsElapsed() / 1e6);
        Q_UNUSED(seen)

        // Until every row is read (the model reads NetworkManager without
        // waiting; the event loop runs meanwhile).
        t.restart();
        NetworkManagerAccessPointListModel m(device);
        if (!waitFor([&] { return !m.isLoading(); }))
            return 1;
        model.push_back(t.nsecsElapsed() / 1e6);
        if (m.size() == 0)
            return 1;
    }
    report("nmqt", "model_build_50ap_20conn", median(baseline), "ms");
    report("wifi", "model_build_50ap_20conn", median(model), "ms", "n=15 goal value <= 150 ms");

    // One rescan with every row read: what stays behind.
    QMLNetworkSetupController controller;
    NetworkManagerAccessPointListModel* current = controller.wifiNetworks("wlan0");
    waitFor([&] { return !current->isLoading(); });
    readRows(current);
    const int rounds = 20;
    const int objectsBefore = descendants(&controller);
    const double rssBefore = residentKb();
    for (int i = 0; i < rounds; ++i) {
        QSignalSpy done(current, &NetworkManagerAccessPointListModel::scanComplete);
        current->requestScan();
        if (!waitFor([&] { return !done.isEmpty(); })) {
            std::fprintf(stderr, "no scan completed\n");
            return 1;
        }
        current = controller.wifiNetworks("wlan0");
        waitFor([&] { return !current->isLoading(); });
        readRows(current);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("wifi", "rescan_objects_left", double(descendants(&controller) - objectsBefore) / rounds, "objects");
    report("wifi", "rescan_memory_left", (residentKb() - rssBefore) / rounds, "KB");
    nm.stop();
    return 0;
}
