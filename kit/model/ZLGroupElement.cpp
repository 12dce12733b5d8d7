/*
 * Creates group elements in pooled blocks and passes them on to the shared initialisation, with or
 * without a decoder. The placement new sits in a lambda inside each factory because the
 * constructors are protected.
 */
#include "kit/model/ZLGroupElement.h"
#include "kit/utilities/ZLBlockPool.h"

std::shared_ptr<ZLGroupElement> ZLGroupElement::create()
{
    return initialized(makePooledSharedWith<ZLGroupElement>([](void* block) { return new (block) ZLGroupElement(); }));
}

std::shared_ptr<ZLGroupElement> ZLGroupElement::createWithIdentifier(const QString& identifier)
{
    return initialized(makePooledSharedWith<ZLGroupElement>([&identifier](void* block) { return new (block) ZLGroupElement(identifier); }));
}

std::shared_ptr<ZLGroupElement> ZLGroupElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(makePooledSharedWith<ZLGroupElement>([](void* block) { return new (block) ZLGroupElement(); }), coder);
}
