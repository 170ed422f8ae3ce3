#pragma once

#include "singleapplication.h"

// The pour program's application object: its names and version, and the
// bus endpoint, which comes into being here so that "org.tidewell.pourdeck"
// is owned before any page loads. A quit request on the bus, or a stop
// signal once main catches them, stops the registered worker threads and
// ends the event loop.
class Application : public SingleApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    static const char* version() { return "1.03.00"; }
};
