/*
 * Looks up a device's stable name by exact path comparison; the first matching link wins.
 */
#include "tools/flash/PortFacts.h"

namespace quillon {

std::string ByIdNameOf(const std::string& device, const std::vector<ByIdLink>& links)
{
    for (const ByIdLink& link : links)
        if (link.Device == device) return link.Link;
    return {};
}

}  // namespace quillon
