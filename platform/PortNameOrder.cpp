/*
 * Compares names by their lower-cased characters, so names differing only in case tie and the
 * stable sort leaves them in the order given.
 */
#include "platform/PortNameOrder.h"

#include <algorithm>
#include <cctype>

namespace quillon {

bool PortNameLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

void SortPortNames(std::vector<std::string>& names)
{
    std::stable_sort(names.begin(), names.end(), PortNameLess);
}

}  // namespace quillon
