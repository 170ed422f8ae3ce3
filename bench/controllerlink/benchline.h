#pragma once

#include <cstdio>
#include <cstring>
#include <string>

// One figure as two table lines (scripts/bench-table.py): the physical limit
// it is measured against (stack "limit": the line rate, or a transaction's
// wire time) and the figure itself (stack "link") with its goal, the median
// of samples measurements. The unit is the name's last part ("x.B/s", "y.ms").
inline void benchLine(const char* name, double value, const char* goal, double ratio, int samples)
{
    const char* dot = std::strrchr(name, '.');
    const std::string unit = dot && (std::strcmp(dot, ".ms") == 0 || std::strcmp(dot, ".B/s") == 0) ? dot + 1 : "-";
    const std::string key(name, dot && unit != "-" ? size_t(dot - name) : std::strlen(name));
    if (ratio != 0)
        std::printf("BENCH limit.%s %.6g %s\n", key.c_str(), value / ratio, unit.c_str());
    std::printf("BENCH link.%s %.6g %s n=%d %s\n", key.c_str(), value, unit.c_str(), samples,
                std::strcmp(goal, "-") ? goal : "");
    std::fflush(stdout);
}

inline void benchHeader()
{
    std::printf("BASELINE limit link\n");
}
