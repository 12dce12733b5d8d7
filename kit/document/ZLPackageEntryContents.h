#pragma once
#include "platform/foundation/FileWrapper.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The contents of the package's regular file `name`; none when the entry is missing, is not a
// regular file, or cannot be read.
std::optional<QByteArray> packageEntryContents(const platform::FileWrapper& package, const QString& name);
