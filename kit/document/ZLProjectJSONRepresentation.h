#pragma once
// A read-only description of a project as one JSON text: the element tree as a hierarchy of
// identifiers, every element's setup properties keyed by identifier, the cubic curves of the
// easing modes and the project name. Property timelines describe their keyframes the same way.
// Each participant offers a dictionary representation, an array representation (or nothing)
// and the pretty-printed text of its dictionary.
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <memory>
#include <optional>

class ZLAnimationsManager;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProject;

namespace ZLJSONExporting {

// {"x", "y"} of two doubles.
platform::JsonObject DictionaryFromPoint(double x, double y);

// --- project
std::optional<platform::JsonObject> dictionaryRepresentation(const ZLProject& project);
std::optional<platform::JsonArray> arrayRepresentation(const ZLProject& project);
QString JSONRepresentation(const ZLProject& project);
// One member per element of the canvas subtree, masks and the canvas included.
platform::JsonObject allElementsByIdentifier(const ZLProject& project);
// The control points of the cubic curve of every easing mode but instant.
platform::JsonObject easingModes();

// --- element
std::optional<platform::JsonObject> dictionaryRepresentation(const ZLElement& element);
std::optional<platform::JsonArray> arrayRepresentation(const ZLElement& element);
QString JSONRepresentation(const ZLElement& element);
platform::JsonObject hierarchyRepresentation(const ZLElement& element);
// Hierarchy objects of the children, front-most first.
platform::JsonArray subelementsArray(const ZLElement& element);
// The name as a camel-case identifier: "my cool-layer 2" gives "myCoolLayer2".
QString variableName(const ZLElement& element);
QString variableNameFromName(const QString& name);

// --- timeline
std::optional<platform::JsonObject> dictionaryRepresentation(const ZLKeyedPropertyTimeline& timeline);
std::optional<platform::JsonArray> arrayRepresentation(const ZLKeyedPropertyTimeline& timeline);
QString JSONRepresentation(const ZLKeyedPropertyTimeline& timeline);
platform::JsonArray keyframeArray(const ZLKeyedPropertyTimeline& timeline);
QString transform(const ZLKeyedPropertyTimeline& timeline);
// Empty when the property has no axis.
QString axis(const ZLKeyedPropertyTimeline& timeline);

// --- animations manager
std::optional<platform::JsonObject> dictionaryRepresentation(const ZLAnimationsManager& manager);
std::optional<platform::JsonArray> arrayRepresentation(const ZLAnimationsManager& manager);
QString JSONRepresentation(const ZLAnimationsManager& manager);

} // namespace ZLJSONExporting

class ZLJSONGenerator {
public:
    static QString JSONRepresentationForProject(const ZLProject& project);
};
