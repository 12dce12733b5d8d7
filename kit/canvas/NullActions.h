#pragma once
// The shared actions table that switches off implicit animations for the layer keys the
// program sets itself; made once, never changed.
#include <QStringList>
#include <memory>

std::shared_ptr<const QStringList> nullLayerActions();
