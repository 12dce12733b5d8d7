#pragma once
// The resources bundled with the source tree, as the application finds them.
#include "kit/assets/ZaltroBundle.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

inline const ZaltroBundle& bundledResources()
{
    static const ZaltroBundle bundle(sourcePath(QStringLiteral("resources")));
    return bundle;
}

} // namespace testsupport
