#pragma once

#include "singleapplication.h"
#include "versions.h"

// The service program's application object: its names and version.
class Application : public SingleApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    static const char* version() { return Versions::uiVersion; }
};
