#include "platform/foundation/Uuid.h"

#include <QUuid>

namespace platform {

QString newUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool isCanonicalUuidString(const QString& text)
{
    static constexpr int groupEnds[] = {8, 13, 18, 23};
    if (text.size() != 36)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool dashPosition = std::find(std::begin(groupEnds), std::end(groupEnds), i) != std::end(groupEnds);
        if (dashPosition) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace platform
