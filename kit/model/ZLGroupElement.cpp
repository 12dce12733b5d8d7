#include "kit/model/ZLGroupElement.h"

std::shared_ptr<ZLGroupElement> ZLGroupElement::create()
{
    return initialized(std::shared_ptr<ZLGroupElement>(new ZLGroupElement()));
}

std::shared_ptr<ZLGroupElement> ZLGroupElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(std::shared_ptr<ZLGroupElement>(new ZLGroupElement()), coder);
}
