#pragma once

#include <cstdio>

// One line per figure: name, value, goal, ratio (value over its baseline).
inline void benchLine(const char* name, double value, const char* goal, double ratio)
{
    std::printf("%-40s %14.6g %-22s %12.4g\n", name, value, goal, ratio);
    std::fflush(stdout);
}

inline void benchHeader()
{
    std::printf("# %-38s %14s %-22s %12s\n", "name", "value", "goal", "ratio");
}
