#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace SampleAnalysis
{
// The middle value of a set (for an even count, the upper of the two middle ones); the set
// must not be empty.
template <typename Value>
Value median (std::vector<Value> values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}
} // namespace SampleAnalysis
