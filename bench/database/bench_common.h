#pragma once
// Shared by the encrypted and the plain benchmark: the figures and their print-out.
#include <algorithm>
#include <cstdio>
#include <vector>

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// One line per figure: BENCH <name> <value> <unit>
inline void report(const char* stack, const char* name, double value, const char* unit)
{
    std::printf("BENCH %s.%s %.3f %s\n", stack, name, value, unit);
    std::fflush(stdout);
}

inline void reportLatencies(const char* stack, const char* prefix, const std::vector<double>& ms)
{
    char n[128];
    std::snprintf(n, sizeof n, "%s_p50", prefix);
    report(stack, n, percentile(ms, 0.50), "ms");
    std::snprintf(n, sizeof n, "%s_p95", prefix);
    report(stack, n, percentile(ms, 0.95), "ms");
    std::snprintf(n, sizeof n, "%s_max", prefix);
    report(stack, n, ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), "ms");
}
