#pragma once

namespace klhelper
{

// A signal's combiner for handlers that take what they are given: the result
// is true when a slot returned true, and the slots after it do not run (what
// one handler took belongs to it alone).
struct FirstTrueCombiner
{
    using result_type = bool;

    template <typename Iterator>
    bool operator()(Iterator first, Iterator last) const
    {
        for (; first != last; ++first)
        {
            if (*first)
            {
                return true;
            }
        }
        return false;
    }
};

}  // namespace klhelper
