/*
 * Chooses the hint by precedence: missing permission outranks any holders, and an empty holder
 * list means the holder could not be named.
 */
#include "platform/PortRefusal.h"

#include "platform/Texts.h"

namespace quillon {

std::string RefusalHint(const PortRefusal& refusal)
{
    if (!refusal.Permitted) return std::string(text::kPortNotPermitted);
    if (refusal.Holders.empty()) return std::string(text::kPortHeldByUnseen) + std::string(text::kCloseItFirst);
    std::string holders;
    for (const std::string& holder : refusal.Holders) holders += (holders.empty() ? "" : ", ") + holder;
    return std::string(text::kPortHeldBy) + holders + std::string(text::kCloseItFirst);
}

}  // namespace quillon
