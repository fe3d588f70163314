#pragma once
// Whether a device whose upgrade failed is upgraded again from the probe (--attempts): for
// a failure that may pass, not for one that would only come again.
#include "app/RunEnding.h"

namespace quillon {

// A page unanswered (the device went silent, or reset), an error reply that was never
// followed by the page's taking, the port failing: worth another attempt. "N" for pages,
// a file refused, no port or no device found, an upgrade done, interrupted or refused for
// its boot software (no ending of the logic's): not.
bool WorthAnotherAttempt(RunEnding ending);

}  // namespace quillon
