#pragma once
// The shared actions tables that switch off implicit animations for the layer keys the program
// sets itself. Each is made once, on first use (from any thread), and never changed; every user
// gets the same object. A null value stands for "no action" for its key.
#include "platform/layers/Layer.h"

#include <QStringList>
#include <memory>

// The 31 keys, in the order the table is built: sublayer insertion and removal, every layer,
// shape-layer and text-layer property the canvas layers set, and transitions.
const QStringList& nullLayerActionKeys();
// The table of the 31 keys: live layers, contents layers, selection borders and their handles,
// ghost layers and the canvas layer use it.
std::shared_ptr<const platform::LayerActions> nullLayerActions();
// The first 25 keys (without "strokeColor" and the five text-layer keys): the table of the
// editor's root layer, its guide layers and the application's views.
std::shared_ptr<const platform::LayerActions> editorNullLayerActions();
