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
// to the model. Built on the caller's thread; it only reads the element tree and the image library.
#include "platform/layers/Layer.h"

#include <QHash>
#include <QString>
#include <memory>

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

// Builds the package of `element`'s subtree from its setup values.
ZLPreviewPackage createPreviewPackage(const ZLElement& element);

// A new contents layer for the element's class, before the package sets its geometry: a text
// layer with the text element's string, font, size, colour and alignment; a plain layer showing the
// image set of an image element (at the set's scale), or a plain empty layer when the element has no
// project or the library lacks the set; a plain empty layer for every other element.
std::shared_ptr<platform::Layer> createContentsLayer(const ZLElement& element);
