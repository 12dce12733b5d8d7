#pragma once
// UUID strings in canonical form: 36 characters, upper-case hexadecimal digits in groups of
// 8-4-4-4-12 joined by "-".
#include <QString>

namespace platform {

QString newUuidString();
bool isCanonicalUuidString(const QString& text);

// A canonical UUID followed by "." and a plain extension (1 to 16 ASCII letters and digits):
// the names package files take from identifiers. With `extensionRequired` false a bare UUID
// is accepted too (a video imported from a file without an extension).
bool isUuidFileName(const QString& name, bool extensionRequired = true);

} // namespace platform
