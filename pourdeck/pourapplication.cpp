#include "pourapplication.h"

#include "pourevent.h"

Application::Application(int& argc, char** argv)
    : SingleApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("quenwick"));
    setOrganizationDomain(QStringLiteral("tidewell.org"));
    setApplicationName(QStringLiteral("Pourdeck"));
    setApplicationVersion(QString::fromLatin1(version()));
    setApplicationDisplayName(QStringLiteral("Pourdeck"));

    Event* event = Event::createInstance();
    connect(event, &Event::shutTheAppDown, this, &SingleApplication::quitApp);
    // A stop signal quits as the bus's quitApp does, also while start-up
    // waits for the store.
    connect(this, &SingleApplication::stopSignalled, event, &Event::shutTheAppDown);
}
