#pragma once
// The values the web page's templates read from elements, keyframes and timelines. Each is
// computed anew on every read and changes nothing. Variable names come from the page's
// GsapVariableNames when one is given, so every place that names an element agrees; without
// one they are the plain code-friendly names.
#include <QString>
#include <cstdint>
#include <optional>

class GsapVariableNames;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLPropertyKeyframe;

class GsapValues {
public:
    explicit GsapValues(const GsapVariableNames* names = nullptr) : m_names(names) {}

    // --- elements
    QString codeFriendlyName(const ZLElement& element) const;
    // "0xRRGGBB" of the background colour; "0xFFFFFF" without one.
    QString backgroundColor(const ZLElement& element) const;
    // "[" then each child's variable and the mask's, each followed by ",", then "]".
    QString childrenArrayAsString(const ZLElement& element) const;
    // "images/" and the image set's file name, for image elements whose set exists.
    std::optional<QString> imagePath(const ZLElement& element) const;
    // Text elements only: the string as stored (escape it where it is printed).
    std::optional<QString> text(const ZLElement& element) const;
    // Text elements only: the font table's value of the element's font for "fontFamily",
    // "fontStyle" or "fontWeight".
    std::optional<QString> fontValue(const ZLElement& element, const QString& key) const;
    // Text elements only: the foreground colour as "0xRRGGBB".
    std::optional<QString> fill(const ZLElement& element) const;
    // Text elements only: "left", "right" or "center" (justified text is centred, with a line).
    std::optional<QString> align(const ZLElement& element) const;

    // --- keyframes
    bool isInstant(const ZLPropertyKeyframe& keyframe) const;
    // Seconds since the previous keyframe of the timeline (or since 0 for the first).
    double time(const ZLPropertyKeyframe& keyframe) const;
    QString propertyValue(const ZLPropertyKeyframe& keyframe) const;
    // The runtime's name of the keyframe's easing curve.
    QString easeName(const ZLPropertyKeyframe& keyframe) const;

    // --- timelines
    static bool isImageContentsTimeline(const ZLKeyedPropertyTimeline& timeline);
    static int64_t repeat(const ZLKeyedPropertyTimeline& timeline);
    static QString yoyo(const ZLKeyedPropertyTimeline& timeline);
    QString setupValue(const ZLKeyedPropertyTimeline& timeline) const;
    static QString propertyName(const ZLKeyedPropertyTimeline& timeline);

private:
    QString childListText(const ZLElement* const* children, size_t count) const;
    QString imagePathOfSet(const ZLElement& owner, const QString& imageIdentifier) const;

    const GsapVariableNames* m_names;
};
