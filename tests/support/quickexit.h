#pragma once
// Qt Quick Test ends the process with exit(1), without returning, when a test
// file does not parse. The static objects then go while the program's
// threads (the controller worker, the merchandiser link) still use the
// database: a crash instead of the parse error. A test that runs such
// threads hands its teardown to QuickExit once they run; exit() calls it
// before the static objects go. The guard's end (main's normal return)
// takes it back.
#include <cstdlib>
#include <functional>
#include <utility>

class QuickExit
{
public:
    // Call after the threads started and the database was first used: the
    // handler must be registered after the static objects it protects.
    static void arm(std::function<void()> teardown)
    {
        static bool registered = false;
        slot() = std::move(teardown);
        if (!registered) {
            registered = true;
            std::atexit([] {
                std::function<void()> teardown = std::move(slot());
                slot() = nullptr;
                if (teardown)
                    teardown();
            });
        }
    }

    // Held by main around the test run; its end disarms.
    struct Guard
    {
        Guard() = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { slot() = nullptr; }
    };

private:
    static std::function<void()>& slot()
    {
        static std::function<void()>* teardown = new std::function<void()>;
        return *teardown;
    }
};
