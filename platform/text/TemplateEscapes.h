#pragma once
// The escapes of the template engine's filters, also usable from code.
#include "platform/text/TemplateValue.h"

#include <QString>

namespace platform::text {

// HTML text and attribute values: & < > " ' become character references.
QString escapeHtml(const QString& text);

// The value as JSON that is safe anywhere in a page's script or markup: "<", ">", "&" and "'"
// are written as \u escapes (so "</script>" cannot end a script), every character outside
// ASCII as \u escapes too, and map keys sorted. Texts become JavaScript string literals.
// Throws std::invalid_argument for values JSON cannot hold (objects, nothing).
QString htmlSafeJson(const Value& value);

} // namespace platform::text
