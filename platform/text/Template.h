#pragma once
// A text template: literal text with {{ expression }} output, {% for %}, {% if %} and {% set %}
// blocks and {# comments #}. Expressions read variables from the context with dotted and
// subscript lookup into maps and objects, apply filters (value|name(arguments)) and combine
// with and, or, not, in, not in, the comparisons, + - * / and ~ (concatenation). A "-" just
// inside a tag's brackets trims the whitespace on that side of the tag; "+" keeps it.
// Semantics follow the common Python template language for this subset, so that authors can
// rely on what they know; there is no loader, so no template includes or extends another.
#include "platform/text/TemplateError.h"
#include "platform/text/TemplateValue.h"

#include <QString>
#include <memory>

namespace platform::text {

struct TemplateNode;

class Template {
public:
    // Throws TemplateError for a template that cannot be parsed.
    static Template parse(const QString& source);
    // Throws TemplateError when an expression cannot be evaluated (an undefined variable used
    // further, a filter applied to a value it cannot take, ...), and platform::Cancelled at a loop's
    // step when the job rendering it on this thread is cancelled.
    QString render(const Map& context) const;

private:
    std::shared_ptr<const TemplateNode> m_root;
};

} // namespace platform::text
