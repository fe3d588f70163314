#include "flash/FileCheck.h"

#include "platform/Texts.h"

namespace quillon {

std::string FileRefusal(const std::string& file, const HexFileLoad& load)
{
    const std::string who = file + ": ";
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        return who + std::string(text::kErrorInFilename) + " (the name must end in \".hex\")";
    case HexFileLoad::Outcome::Missing:
        return who + std::string(text::kNoFileOfThisName) + " (it cannot be opened for reading)";
    case HexFileLoad::Outcome::Invalid:
        return who + load.Check.Refusal;
    case HexFileLoad::Outcome::Loaded:
        break;
    }
    return {};
}

}  // namespace quillon
