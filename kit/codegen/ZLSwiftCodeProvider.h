#pragma once
// The language provider of a Swift export: one file "<class>.swift" (codeStr), statements in
// method bodies indented by two tabs. Frame-sliced animations have no Swift form.
#include "kit/codegen/ZLTemplateCodeProvider.h"

class ZLSwiftCodeProvider : public ZLTemplateCodeProvider {
public:
    ZLSwiftCodeProvider()
        : ZLTemplateCodeProvider(ZLCodeLanguage::Swift)
    {
    }
};
