#pragma once
// Small name helpers shared by the code generators.
#include <QString>

namespace zlcodenames {

// The name without its last path extension ("logo.png" -> "logo"); a null name stays null.
QString deletingPathExtension(const QString& fileName);

} // namespace zlcodenames
