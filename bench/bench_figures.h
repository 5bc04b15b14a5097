#pragma once
// What every benchmark prints: medians of repeated runs, and "ratio NAME VALUE" lines.
#include <algorithm>
#include <iostream>
#include <vector>

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void PrintRatio(const char* name, double value)
{
    std::cout << "ratio " << name << ' ' << value << std::endl;
}
