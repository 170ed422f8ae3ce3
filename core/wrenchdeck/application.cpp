/*
 * Builds the application object and sets its organization, names and version, the same version
 * string that Versions reports to the pages.
 */
#include "application.h"

Application::Application(int& argc, char** argv)
    : SingleApplication(argc, argv)
{
    setOrganizationDomain(QStringLiteral("tidewell.org"));
    setOrganizationName(QStringLiteral("quenwick"));
    setApplicationName(QStringLiteral("Wrenchdeck"));
    setApplicationVersion(QString::fromLatin1(version()));
    setApplicationDisplayName(QStringLiteral("Wrenchdeck"));
}
