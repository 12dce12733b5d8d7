#pragma once
// The table of substitute fonts behind FontTable::substituteFor.
#include <vector>

namespace platform {

struct FontSubstitution {
    const char* postScriptName; // the name a document uses
    const char* substitute;     // the PostScript name of the installed font used for it
};

// In byte order of postScriptName.
const std::vector<FontSubstitution>& fontSubstitutions();

} // namespace platform
