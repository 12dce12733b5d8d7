#pragma once
// UUID strings in canonical form: 36 characters, upper-case hexadecimal digits in groups of
// 8-4-4-4-12 joined by "-".
#include <QString>

namespace platform {

QString newUuidString();
bool isCanonicalUuidString(const QString& text);

} // namespace platform
