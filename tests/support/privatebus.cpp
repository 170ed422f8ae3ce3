/*
 * Re-executes the program under dbus-run-session, with the optional --config-file, passing the
 * original arguments after "--"; TIDEWELL_PRIVATE_BUS marks the child.
 */
#include "privatebus.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace PrivateBus {

void ensure(int argc, char** argv, const char* configFile)
{
    if (getenv("TIDEWELL_PRIVATE_BUS"))
        return;
    setenv("TIDEWELL_PRIVATE_BUS", "1", 1);
    std::string config = configFile ? std::string("--config-file=") + configFile : std::string();
    std::vector<char*> args;
    args.push_back(const_cast<char*>("dbus-run-session"));
    if (configFile)
        args.push_back(&config[0]);
    args.push_back(const_cast<char*>("--"));
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // execvp returns only on failure; the error is printed and the caller continues.
    perror("PrivateBus: dbus-run-session");
}

} // namespace PrivateBus
