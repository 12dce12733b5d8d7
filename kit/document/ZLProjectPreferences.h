#pragma once
// The editor state that belongs to one project, stored in the package as "user.json": canvas
// zoom and scroll, pane layout, timeline zoom and scroll, the selected animation, and the
// easing given to new keyframes (not stored). Setters only store.
#include "kit/timelines/ZLEasingMode.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class ZLProject;

class ZLProjectPreferences {
public:
    // A member of "user.json" that is missing or holds a value of the wrong type.
    class DecodingError : public std::runtime_error {
    public:
        explicit DecodingError(const QString& message);
    };

    // Every field at its default.
    ZLProjectPreferences() = default;

    // Decodes the bytes of "user.json"; no bytes, or bytes that do not decode for any reason,
    // give a default instance. Never fails.
    // The largest pane width or height kept from a package; a larger, negative or non-finite
    // stored size reads as the default.
    static constexpr double maximumPaneSize = 100000.0;
    // The canvas magnifications the editor uses; a stored level outside them is read as 1.
    static constexpr double minimumCanvasZoomLevel = 0.01;
    static constexpr double maximumCanvasZoomLevel = 100.0;
    static bool isUsableCanvasZoomLevel(double level)
    {
        return level >= minimumCanvasZoomLevel && level <= maximumCanvasZoomLevel;   // false for NaN
    }

    static std::shared_ptr<ZLProjectPreferences> fromData(const std::optional<QByteArray>& data);
    // Decodes the object of "user.json" starting from the defaults. Every member but
    // "selectedAnimationIdentifier" is required; throws DecodingError at the first member that is
    // missing or mistyped. Unknown members are ignored.
    static ZLProjectPreferences fromJson(const platform::JsonObject& object);
    // The object of "user.json"; "selectedAnimationIdentifier" only when set. Written with
    // platform::encodeJsonRecord (pretty-printed, sorted keys).
    platform::JsonObject toJson() const;

    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    void setProject(const std::shared_ptr<ZLProject>& project) { m_project = project; }

    bool isNewProject() const { return m_isNewProject; }
    void setIsNewProject(bool value) { m_isNewProject = value; }
    double timelineZoomLevel() const { return m_timelineZoomLevel; }
    void setTimelineZoomLevel(double value) { m_timelineZoomLevel = value; }
    double canvasZoomLevel() const { return m_canvasZoomLevel; }
    void setCanvasZoomLevel(double value) { m_canvasZoomLevel = value; }
    QPointF canvasScrollOffset() const { return m_canvasScrollOffset; }
    void setCanvasScrollOffset(const QPointF& value) { m_canvasScrollOffset = value; }
    bool navigatorPaneVisible() const { return m_navigatorPaneVisible; }
    void setNavigatorPaneVisible(bool value) { m_navigatorPaneVisible = value; }
    double navigatorPaneWidth() const { return m_navigatorPaneWidth; }
    void setNavigatorPaneWidth(double value) { m_navigatorPaneWidth = value; }
    bool utilitiesPaneVisible() const { return m_utilitiesPaneVisible; }
    void setUtilitiesPaneVisible(bool value) { m_utilitiesPaneVisible = value; }
    double timelinePaneHeight() const { return m_timelinePaneHeight; }
    void setTimelinePaneHeight(double value) { m_timelinePaneHeight = value; }
    int64_t timelinePlayheadPosition() const { return m_timelinePlayheadPosition; }
    void setTimelinePlayheadPosition(int64_t value) { m_timelinePlayheadPosition = value; }
    std::optional<QString> selectedAnimationIdentifier() const { return m_selectedAnimationIdentifier; }
    void setSelectedAnimationIdentifier(const std::optional<QString>& value) { m_selectedAnimationIdentifier = value; }
    QPointF timelineScrollOffset() const { return m_timelineScrollOffset; }
    void setTimelineScrollOffset(const QPointF& value) { m_timelineScrollOffset = value; }
    ZLPropertyKeyframeEasingMode defaultEasingMode() const { return m_defaultEasingMode; }
    void setDefaultEasingMode(ZLPropertyKeyframeEasingMode value) { m_defaultEasingMode = value; }

private:
    std::weak_ptr<ZLProject> m_project;
    bool m_isNewProject = true;
    double m_timelineZoomLevel = 6.0;
    double m_canvasZoomLevel = 1.0;
    QPointF m_canvasScrollOffset{0.0, 0.0};
    bool m_navigatorPaneVisible = true;
    double m_navigatorPaneWidth = 250.0;
    bool m_utilitiesPaneVisible = true;
    double m_timelinePaneHeight = 250.0;
    int64_t m_timelinePlayheadPosition = 0;
    std::optional<QString> m_selectedAnimationIdentifier;
    QPointF m_timelineScrollOffset{0.0, 0.0};
    ZLPropertyKeyframeEasingMode m_defaultEasingMode = ZLPropertyKeyframeEasingMode::Linear;
};
