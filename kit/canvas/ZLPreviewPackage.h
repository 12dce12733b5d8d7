#pragma once
// A preview package: a plain layer copy of one element and everything under it, on which
// animations are played for the export preview, video compositions and frame rendering without
// touching the model or the editing canvas. It is built once from the model's setup values and never
// follows the model afterwards.
//
// Every element of the subtree, masks included, gets four layers, nested from the outside in:
//   root      the setup position (in the parent's contents layer), opacity and rotation; carries the
//             rotation, opacity, translation and z-position animations;
//   xscale    the horizontal setup scale; carries the x-scale animation;
//   yscale    the vertical setup scale; carries the y-scale animation;
//   contents  the element's size, anchor point, background colour, image or text and mask; holds the
//             children's root layers in child order; carries the image-contents animation.
// The root and scale layers have zero bounds, so the element's anchor point lies at its position.
// Unlike the live layer, a hidden element keeps its setup opacity and a hidden mask still masks; no
// z position is set and no actions are changed.
//
// Copying a package copies references: copies share the same layers. The package never refers back
// to the model. It is built in two steps: the values it needs are read from the element tree and
// the image library into a source on the model's (main) thread, a quick walk; the layers are made
// from that source on any thread, so that a large canvas is copied off the main thread.
#include "platform/graphics/Color.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ZLElement;

struct ZLPreviewLayers {
    std::shared_ptr<platform::Layer> root;
    std::shared_ptr<platform::Layer> xscale;
    std::shared_ptr<platform::Layer> yscale;
    std::shared_ptr<platform::Layer> contents;
};

struct ZLPreviewPackage {
    // The root and contents layers of the element the package was made from.
    std::shared_ptr<platform::Layer> rootLayer;
    std::shared_ptr<platform::Layer> contentsLayer;
    // One entry per element of the subtree and per mask at any depth, by element identifier.
    QHash<QString, ZLPreviewLayers> previewLayersByIdentifier;
};

// What a package of an element subtree is made from: every element's setup values, in the order
// the package visits them (an element, then its mask's subtree, then its children's subtrees).
struct ZLPreviewPackageSource {
    // What the contents layer shows.
    struct Contents {
        enum class Kind { plain, text, image } kind = Kind::plain;
        QString string; // text
        QString font;
        double fontSize = 0.0;
        platform::Color foregroundColor;
        platform::TextAlignment alignment = platform::TextAlignment::Natural;
        bool imageFound = false; // image: not when the element has no project or the library lacks the set
        QImage image;
        double imageScale = 1.0;
    };
    struct Entry {
        QString identifier;
        float opacity = 1.0f;
        QPointF position;
        double zRotation = 0.0;
        QPointF scale;
        QSizeF size;
        QPointF anchorPoint;
        std::optional<platform::Color> backgroundColor;
        Contents contents;
        bool hasMask = false; // its mask's subtree comes right after it
        int subtreeEnd = 0;   // the index after its subtree (mask and children)
    };
    std::vector<Entry> entries;
};

// Reads what the package of `element`'s subtree needs; on the model's thread.
ZLPreviewPackageSource previewPackageSourceOf(const ZLElement& element);
// Makes the package from a source, on any thread.
ZLPreviewPackage createPreviewPackage(const ZLPreviewPackageSource& source);
// Builds the package of `element`'s subtree from its setup values (both steps at once).
ZLPreviewPackage createPreviewPackage(const ZLElement& element);

// A new contents layer for the element's class, before the package sets its geometry: a text
// layer with the text element's string, font, size, colour and alignment; a plain layer showing the
// image set of an image element (at the set's scale), or a plain empty layer when the element has no
// project or the library lacks the set; a plain empty layer for every other element.
std::shared_ptr<platform::Layer> createContentsLayer(const ZLElement& element);
