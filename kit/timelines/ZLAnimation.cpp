#include "kit/timelines/ZLAnimation.h"

#include "platform/foundation/Uuid.h"

ZLAnimation::ZLAnimation()
    : ZLAnimation(platform::newUuidString(), QStringLiteral("Untitled Animation"))
{
}

ZLAnimation::ZLAnimation(QString identifier, QString name)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
{
}
