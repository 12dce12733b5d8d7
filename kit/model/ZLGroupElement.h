#pragma once
// An element whose only role is to hold children.
#include "kit/model/ZLElement.h"

class ZLGroupElement : public ZLElement {
public:
    ZLType elementType() const final { return ZLType::group; }
    static std::shared_ptr<ZLGroupElement> create();
    // A new element with `identifier` (one read from a record), none drawn for it first.
    static std::shared_ptr<ZLGroupElement> createWithIdentifier(const QString& identifier);
    static std::shared_ptr<ZLGroupElement> createWithCoder(const platform::KeyedDecoder& coder);

protected:
    ZLGroupElement() = default;
    using ZLElement::ZLElement;
};
