/*
 * Maps right, centre and justified modes to the layer engine's counterparts in one switch;
 * whatever other value the mode holds gives left, so a caller gets a usable alignment for it.
 */
#pragma once
// The layer engine's alignment for a text element's alignment mode.
#include "kit/model/ZLTextElement.h"
#include "platform/layers/TextLayer.h"

inline platform::TextAlignment textAlignmentOf(ZLTextElement::AlignmentMode mode)
{
    switch (mode) {
    case ZLTextElement::AlignmentMode::right:
        return platform::TextAlignment::Right;
    case ZLTextElement::AlignmentMode::center:
        return platform::TextAlignment::Center;
    case ZLTextElement::AlignmentMode::justified:
        return platform::TextAlignment::Justified;
    default:
        return platform::TextAlignment::Left;
    }
}
