#pragma once
// Writes the Swift page of a playground book: a live view whose canvas view is rebuilt from
// plain UIKit views (image views, labels, views) and which plays one animation with keyframe
// animations when shown and on every tap. It shares no code with the view-class generator: it
// has its own naming rule and templates.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class ZLAnimation;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProject;
namespace platform {
struct Color;
}

class CodeGeneratorPlayground {
public:
    CodeGeneratorPlayground(std::shared_ptr<ZLProject> project, std::shared_ptr<ZLAnimation> animationToExport);

    // The page text (also left in code()). Only reads the project. Prints the name map and the
    // page on the console.
    QString generateCode();
    void buildCodeFriendlyNames();
    void generateSetupCode();
    void generateControllerCode();

    // The code name of a text under this generator's rule, tested against the names handed out.
    QString codeFriendlyName(const QString& text) const;

    const QStringList& existingCodeFriendlyNames() const { return m_existingCodeFriendlyNames; }
    const QHash<QString, QString>& codeFriendlyNamesByUserDefinedNames() const { return m_codeFriendlyNamesByUserDefinedNames; }
    const QString& generatedClassName() const { return m_generatedClassName; }
    bool hideCode() const { return m_hideCode; }
    void setHideCode(bool hideCode) { m_hideCode = hideCode; }
    const QString& code() const { return m_code; }

    // --- value texts
    // Plain decimal text with at least one digit after the point (1.0, 0.5, 200.0).
    static QString defaultDecimalText(double value);
    static QString colorLiteralCode(const platform::Color& color);
    static QString pointCode(double x, double y);
    // Null for the identity transform.
    static QString transformCode(double scaleX, double scaleY, double rotation);

    // The keyframes written for a timeline: (time, instant) pairs in time order, with a
    // keyframe at 0 put in front when the first lies later, and one at 1000 ms appended when
    // only one is left.
    struct PageKeyframe {
        int32_t timeInMS;
        bool instant;
    };
    static std::vector<PageKeyframe> playgroundKeyframes(const ZLKeyedPropertyTimeline& timeline);
    struct KeyframeArrays {
        QString values;
        QString keyTimes;
        int32_t durationInMS = 0;
    };
    static KeyframeArrays playgroundKeyframeArrays(const ZLKeyedPropertyTimeline& timeline);

private:
    void generateElementCode(const std::shared_ptr<ZLElement>& element);
    void generateAnimateFunction(const std::shared_ptr<ZLAnimation>& animation);
    void appendLine(const QString& text);
    // The extension of the canvas video's working file; null when there is no video or the
    // asset manager does not hold it.
    QString videoExtension() const;
    QString canvasCodeName() const;
    // Hands out a code name: listed in order and looked up in one step.
    void takeCodeName(const QString& name);

    QStringList m_existingCodeFriendlyNames;
    QSet<QString> m_takenCodeNames;
    // The code name of the last element of each user-defined name (the console's list).
    QHash<QString, QString> m_codeFriendlyNamesByUserDefinedNames;
    // Each element's constant. Keyed by the element, not its identifier: two elements of a
    // damaged file may share one, and each still gets its own constant.
    QHash<const ZLElement*, QString> m_codeNamesByElement;
    QStringList m_mapOrder;   // the map's keys in the order first entered
    QString m_generatedClassName;
    bool m_hideCode = true;
    std::shared_ptr<ZLProject> m_project;
    std::shared_ptr<ZLAnimation> m_animationToExport;
    QString m_code;
};
