// The kind of an element, by its class, and the names under which kinds are stored.
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"

#include <array>

namespace {

struct TypeName {
    ZLElement::ZLType type;
    const char* rawValue;
};

// Both lookups below read this table, so a new kind needs one row here and a larger array size.
constexpr std::array<TypeName, 5> kTypeNames = {{
    {ZLElement::ZLType::group, "group"},
    {ZLElement::ZLType::text, "text"},
    {ZLElement::ZLType::image, "image"},
    {ZLElement::ZLType::canvas, "canvas"},
    {ZLElement::ZLType::undefined, "undefined"},
}};

} // namespace

QString ZLElement::rawValue(ZLType type)
{
    for (const TypeName& name : kTypeNames) {
        if (name.type == type)
            return QString::fromLatin1(name.rawValue);
    }
    // Reached only by a kind without a row in the table.
    return QString::fromLatin1("undefined");
}

// The match is exact and case-sensitive: "Image" gives nullopt, whereas "undefined" is a valid
// name and gives that kind.
std::optional<ZLElement::ZLType> ZLElement::typeFromRawValue(const QString& rawValue)
{
    for (const TypeName& name : kTypeNames) {
        if (rawValue == QLatin1String(name.rawValue))
            return name.type;
    }
    return std::nullopt;
}

bool ZLElement::isMask() const
{
    if (!isImage())
        return false;
    const ZLElement* parent = parentAddress();
    // Being an image inside a parent is not enough: the parent's mask pointer must hold this very
    // element.
    return parent && parent->m_mask.get() == this;
}
