#pragma once
// The templates of generated source, one table for every language and platform: each row
// names an operation, the dialects it is written for, the flags under which it applies, the
// file it goes to and its text. An operation's text is the filled text of all its rows that
// apply, in table order. Arguments are typed (ZLCodeTemplate::Code), so every identifier,
// string and comment passes through the dialect on its way into a template.
#include "kit/codegen/ZLCodeDialect.h"
#include "kit/codegen/ZLCodeTemplate.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

enum class ZLCodeOp : uint16_t {
    TopComments, BeginImports, FrameworkDependency, PassthroughView, ClassDependency, EndImports,
    BeginButtonDelegate, ButtonDelegateMethod, EndButtonDelegate,
    BeginClass, ButtonDelegateProperty, SelfAsTarget, ButtonPassAlong, FlippedView, ViewsByNameProperty,
    LayersByNameProperty, VideoPlayerProperty, Initializers, CodeMark, LayoutSubelements,
    BeginSetup, LocalSetupVariables, ScalingContainer, VideoPlayer, AddLayer, AddVariable, AddCustomButton,
    SetWantsLayer, SetFrame, SetBounds, SetAnchor, ImageVariable, SetLayerContents, SetImageOnImageView,
    SetImageOnButton, CenterContentMode, SetPosition, SetOpacity, SetTransformScaleRotation, SetTransformScale,
    SetTransformRotation, SetText, SetTextLineCount, SetTextColor, SetTextFont, SetTextAlignment, AddMask, AddElement, AddToByName,
    EndSetup,
    StandardAnimationDeclarations, StandardAnimationMethods, StandardAnimationBody, StartVideo, StopVideo,
    AnimatingView, TimingFunctionNamed, TimingFunctionPoints, FloatConstant, AddRepresentativeAnimation,
    RemoveRepresentativeAnimation, AnimationKey, KeyframeAnimation, RemoveAnimation, StatementLine, BoxedNumber,
    ImageReference, ArraySetter, AnimationDidStop, RemoveAllAnimations, EndClass,
    SlicedStruct, SlicedStructMember, SlicedStructEnd, SlicedValuesBegin, SlicedValuesRow, SlicedValuesEnd,
    SlicedMarks, SlicedMethods, SlicedFrameValues, SlicedElement, SlicedElementLayer, SlicedOpacity, SlicedZPosition, SlicedImage,
    SlicedTransformScaleRotation, SlicedTransformScale, SlicedTransformRotation, SlicedCenter, SlicedPoint,
    SlicedMember, SlicedPlaybackBegin, SlicedPlaybackArray, SlicedPlaybackLoop, SlicedPlaybackValue,
    SlicedPlaybackLoopEnd, SlicedPlaybackAnimation,
    Count
};

// Flags that select rows of an operation (their meaning is per operation; named here for the
// common ones).
namespace zlcodeflag {
constexpr uint32_t isLayer = 1u << 0;          // the object is a layer (else a view)
constexpr uint32_t parentIsLayer = 1u << 1;    // the parent object is a layer
constexpr uint32_t completion = 1u << 2;       // with a completion block / table
constexpr uint32_t keySuffix = 1u << 3;        // with an animation key suffix
constexpr uint32_t puppet = 1u << 4;           // puppet mode
constexpr uint32_t layers = 1u << 5;           // layers by name exist
constexpr uint32_t views = 1u << 6;            // views by name exist
constexpr uint32_t bundle = 1u << 7;           // the set-up uses the bundle
constexpr uint32_t clipped = 1u << 8;          // clipped to the canvas
constexpr uint32_t color = 1u << 9;            // with a background colour
constexpr uint32_t timing = 1u << 10;          // with timing functions
constexpr uint32_t autoreverses = 1u << 11;    // with an autoreverse line
constexpr uint32_t repeats = 1u << 12;         // repeats forever
constexpr uint32_t single = 1u << 13;          // the one-element snippet
constexpr uint32_t video = 1u << 14;           // with a canvas video
constexpr uint32_t more = 1u << 15;            // not the last of a list
} // namespace zlcodeflag

enum class ZLCodeBuffer : uint8_t { Main, Header };

class ZLCodeTemplateTable {
public:
    using Code = ZLCodeTemplate::Code;

    // The filled text of the rows of `op` that apply to the dialect and flags and go to `buffer`.
    static QString text(const ZLCodeDialect& dialect, ZLCodeOp op, uint32_t flags, const std::vector<Code>& arguments,
                        ZLCodeBuffer buffer = ZLCodeBuffer::Main);
    static QString text(const ZLCodeDialect& dialect, ZLCodeOp op, uint32_t flags = 0,
                        std::initializer_list<Code> arguments = {}, ZLCodeBuffer buffer = ZLCodeBuffer::Main)
    {
        return text(dialect, op, flags, std::vector<Code>(arguments), buffer);
    }
    // True when the operation has a row for the dialect (in any file, under any flags).
    static bool hasTemplate(const ZLCodeDialect& dialect, ZLCodeOp op);
};
