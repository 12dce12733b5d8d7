/*
 * Builds a synthetic package straight as JSON files, with no model classes involved. write() first
 * assembles the whole canvas tree and records the identifier of each group and child on the way.
 * It then uses those recorded lists to key the animation bundles and to fill the stacking orders,
 * so the canvas and the animations name the same elements. Element identifiers come from one
 * running counter, so equal arguments give equal packages.
 */
#pragma once
// A package of the current format with `groups` groups of `children` children each, written as
// JSON files: every element animated (one opacity keyframe) in each of `animations` animations,
// and every group's and the canvas's stacking order naming their children. With `shared`, one
// child in fifty repeats the identifier of the child before it (and the orders name it twice),
// so the open gives it a new identifier that the animations follow.
#include "platform/foundation/JsonValue.h"
#include "platform/foundation/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace sharedidentifiers {

// The number is padded with zeros to twelve decimal digits: 1 gives
// 10000000-0000-4000-8000-000000000001. An int has at most ten digits, so the width holds for each
// number from 0 up.
inline QString identifierAt(int number)
{
    return QStringLiteral("10000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
}

// The children come by value so that write() can move a group's large array in instead of copying
// it. Without them the element gets an empty subelements array.
inline platform::JsonObject element(const QString& identifier, const QString& name, const char* type, platform::JsonArray children = {})
{
    using platform::JsonObject;
    return JsonObject{{"identifier", identifier},
                      {"name", name},
                      {"opacity", 1},
                      {"isHidden", false},
                      {"isLocked", false},
                      {"rotation", 0},
                      {"classType", "Default"},
                      {"customClassType", ""},
                      {"scale", JsonObject{{"x", 1}, {"y", 1}}},
                      {"position", JsonObject{{"x", 10}, {"y", 10}}},
                      {"anchorPoint", JsonObject{{"x", 0.5}, {"y", 0.5}}},
                      {"size", JsonObject{{"width", 40}, {"height", 30}}},
                      {"elementType", type},
                      {"subelements", std::move(children)},
                      {"mask", platform::JsonValue()}};
}

// valueKey names the field that holds the value and has to go with valueType, as "float_value"
// does with "float"; the pair is not checked here. The one keyframe stands at time 0.
inline platform::JsonObject timeline(const char* type, const char* valueType, const char* valueKey, platform::JsonValue value)
{
    using platform::JsonObject;
    JsonObject keyframe{{"time_in_ms", 0},        {"easing_mode", "linear"}, {"identifier", "K"},
                        {"recorded", false},      {"recorded_start", false}, {"recorded_end", false},
                        {"value_type", valueType}, {valueKey, std::move(value)}};
    return JsonObject{{"repeat_behavior", "never"}, {"property_type", type}, {"keyframes", platform::JsonArray{std::move(keyframe)}}};
}

inline void write(const QString& path, int groups, int children, int animations, bool shared)
{
    using platform::JsonArray;
    using platform::JsonObject;
    using platform::JsonValue;
    // The folders come first, since QFile creates a file but not the folders on its path.
    QDir().mkpath(path + QStringLiteral("/animations"));
    QDir().mkpath(path + QStringLiteral("/images"));
    const auto put = [&path](const QString& name, const JsonValue& value) {
        QFile file(path + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(platform::JsonWriter::write(value));
    };
    // The numbers run in canvas order. With 999 children and no sharing, the canvas takes 1, the
    // first group 2, its children 3 to 1001, and the second group 1002.
    int next = 1;
    const QString canvasIdentifier = identifierAt(next++);
    JsonArray groupElements;
    QStringList groupIdentifiers;
    std::vector<QStringList> childIdentifiers;
    for (int g = 0; g < groups; ++g) {
        const QString groupIdentifier = identifierAt(next++);
        JsonArray childElements;
        QStringList identifiers;
        for (int c = 0; c < children; ++c) {
            // Children 49, 99, 149 and so on repeat. The first repeat comes at index 49, so the
            // list is not empty when back() is called. A repeat takes no number from the counter:
            // 999 children hold 19 repeats and 980 different identifiers.
            const QString identifier = shared && c % 50 == 49 ? identifiers.back() : identifierAt(next++);
            childElements.push_back(element(identifier, QStringLiteral("Child %1").arg(c), "group"));
            identifiers << identifier;
        }
        groupElements.push_back(element(groupIdentifier, QStringLiteral("Group %1").arg(g), "group", std::move(childElements)));
        groupIdentifiers << groupIdentifier;
        childIdentifiers.push_back(identifiers);
    }
    put(QStringLiteral("canvas.json"), element(canvasIdentifier, QStringLiteral("Canvas"), "canvas", std::move(groupElements)));
    put(QStringLiteral("images.json"), JsonObject());
    put(QStringLiteral("meta.json"), JsonObject{{"modelVersion", 22}, {"commitHash", ""}, {"appIdentifier", ""},
                                                {"appVersion", ""}, {"build", ""}, {"variant", ""}});
    const auto order = [](const QStringList& identifiers) {
        JsonArray names;
        for (const QString& identifier : identifiers)
            names.push_back(identifier);
        return timeline("z_positions", "array", "array_value", JsonValue(std::move(names)));
    };
    for (int a = 0; a < animations; ++a) {
        JsonObject bundles;
        bundles.insert(canvasIdentifier, JsonObject{{"z_positions", order(groupIdentifiers)}});
        for (int g = 0; g < groups; ++g) {
            bundles.insert(groupIdentifiers[g], JsonObject{{"z_positions", order(childIdentifiers[size_t(g)])}});
            // A repeated identifier comes up twice here, both times with an equal value.
            for (const QString& identifier : childIdentifiers[size_t(g)])
                bundles.insert(identifier, JsonObject{{"opacity", timeline("opacity", "float", "float_value", 0.5)}});
        }
        // The leading A keeps animation identifiers apart from element identifiers, which start
        // with 1.
        const QString identifier = QStringLiteral("A0000000-0000-4000-8000-%1").arg(a, 12, 10, QLatin1Char('0'));
        put(QStringLiteral("animations/") + identifier + QStringLiteral(".json"),
            JsonObject{{"identifier", identifier}, {"name", QStringLiteral("Animation %1").arg(a)}, {"keyall_timeline", JsonValue()},
                       {"element_timelines", std::move(bundles)}});
    }
}

} // namespace sharedidentifiers
