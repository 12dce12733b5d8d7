#pragma once
// Ghosts of the selected elements while live recording is armed and a gesture changes them: each
// ghost is a half-transparent snapshot of an element's contents, placed in the canvas element's live
// layer. For the properties the gesture changes the ghost follows the element's current values; for
// the others it keeps the values captured when the gesture began. One manager per document: the
// application creates ghosts when a gesture starts, the layer controller re-places them on every
// display-link tick, and the application removes them when the gesture ends.
//
// The manager refers to its document weakly: the document owns the manager. Main thread only.
#include "platform/layers/Layer.h"

#include <QPointF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ZaltroDocument;
class ZLElement;

class GhostLayerManager {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;

    // The ghost of one element, with the element's anchor point on the canvas, net rotation and
    // net scale when the ghost was made.
    class GhostLayer : public platform::Layer {
    public:
        GhostLayer() = default;
        GhostLayer(ElementPtr element, const QPointF& initialPosition, double initialRotation, const QSizeF& initialScale);
        QString className() const override { return QStringLiteral("GhostLayer"); }

        const ElementPtr& element() const { return m_element; }
        QPointF initialPosition() const { return m_initialPosition; }
        double initialRotation() const { return m_initialRotation; }
        QSizeF initialScale() const { return m_initialScale; }

    protected:
        // Presentation copies carry no element and zero initial values.
        GhostLayer(const GhostLayer& other) : platform::Layer(other) {}
        std::shared_ptr<platform::Layer> makeCopy() const override;

    private:
        ElementPtr m_element;
        QPointF m_initialPosition;
        double m_initialRotation = 0.0;
        QSizeF m_initialScale;
    };
    using GhostLayerPtr = std::shared_ptr<GhostLayer>;

    explicit GhostLayerManager(const std::shared_ptr<ZaltroDocument>& document);
    GhostLayerManager(const GhostLayerManager&) = delete;
    GhostLayerManager& operator=(const GhostLayerManager&) = delete;

    std::shared_ptr<ZaltroDocument> document() const { return m_document.lock(); }
    // The ghosts now shown, in creation order.
    const std::vector<GhostLayerPtr>& ghostLayers() const { return m_ghostLayers; }
    bool hasGhostLayers() const { return !m_ghostLayers.empty(); }

    // True: the ghosts' positions (rotations, scales) follow their elements; false: they keep the
    // values captured at creation.
    bool keepOriginalPosition() const { return m_keepOriginalPosition; }
    void setKeepOriginalPosition(bool keep) { m_keepOriginalPosition = keep; }
    bool keepOriginalRotation() const { return m_keepOriginalRotation; }
    void setKeepOriginalRotation(bool keep) { m_keepOriginalRotation = keep; }
    bool keepOriginalScale() const { return m_keepOriginalScale; }
    void setKeepOriginalScale(bool keep) { m_keepOriginalScale = keep; }

    // Ghosts the document's selected elements, in selection order (callers pass exactly that
    // list), following them fully. Ghosts made earlier and not removed stay and are synced too.
    void createGhostLayersFrom(const std::vector<ElementPtr>& elements);
    // The same with the three flags given.
    void createGhostLayersFrom(const std::vector<ElementPtr>& elements, bool keepPosition, bool keepRotation,
                               bool keepScale);
    // Re-places every ghost that has an element.
    void syncGhostLayers();
    // Removes every ghost, marks its element's live layer dirty, then deselects and re-selects the
    // selection so that the elements get their selection borders back. The flags stay.
    void removeGhostLayers();

    // The element's present anchor point on the canvas, net rotation (radians) and net scale: setup
    // values in setup mode, values at the playhead otherwise; zero values without a project.
    QPointF positionFor(const ZLElement& element) const;
    double rotationFor(const ZLElement& element) const;
    QSizeF scaleFor(const ZLElement& element) const;

private:
    void createGhostLayers();
    // Null in setup mode or without a project; else the playhead (0 without a time manager).
    std::optional<int32_t> animationTime() const;

    std::weak_ptr<ZaltroDocument> m_document;
    std::vector<GhostLayerPtr> m_ghostLayers;
    bool m_keepOriginalPosition = false;
    bool m_keepOriginalRotation = false;
    bool m_keepOriginalScale = false;
};
