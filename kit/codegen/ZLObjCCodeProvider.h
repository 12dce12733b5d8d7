#pragma once
// The language provider of an Objective-C export: a header "<class>.h" (codeStr_H) and an
// implementation "<class>.m" (codeStr). It writes no video player and no text, colour, font or
// alignment of text elements.
#include "kit/codegen/ZLTemplateCodeProvider.h"

class ZLObjCCodeProvider : public ZLTemplateCodeProvider {
public:
    ZLObjCCodeProvider()
        : ZLTemplateCodeProvider(ZLCodeLanguage::ObjectiveC)
    {
    }
};
