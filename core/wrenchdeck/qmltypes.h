#pragma once

// The service program's QML types and metatypes, registered once at start-up
// before any page is loaded (also by the shell tests and benchmark, so that
// they load the pages with the program's own types).
void registerWrenchdeckTypes();
