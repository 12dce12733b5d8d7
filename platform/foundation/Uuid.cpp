#include "platform/foundation/Uuid.h"

#include <QRandomGenerator>
#include <QUuid>

namespace platform {

QString newUuidString()
{
    // Upper-cased in place: the text holds only hex digits and dashes, and every element made
    // (also each one read from a file, before its stored identifier replaces this one) asks.
    // The random bits come from the process's seeded generator, not from the system's source at
    // every call (a processor instruction that costs microseconds in a virtual machine).
    quint32 random[4];
    QRandomGenerator::global()->fillRange(random);
    const QUuid uuid(random[0], ushort(random[1]), ushort(((random[1] >> 16) & 0x0FFF) | 0x4000), // version 4
                     uchar((random[2] & 0x3F) | 0x80),                                             // variant 1
                     uchar(random[2] >> 8), uchar(random[2] >> 16), uchar(random[2] >> 24), uchar(random[3]),
                     uchar(random[3] >> 8), uchar(random[3] >> 16), uchar(random[3] >> 24));
    QString text = uuid.toString(QUuid::WithoutBraces);
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'f')
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    }
    return text;
}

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

bool isUuidFileName(const QString& name, bool extensionRequired)
{
    if (name.size() < 36 || !isCanonicalUuidString(name.left(36)))
        return false;
    if (name.size() == 36)
        return !extensionRequired;
    const QStringView extension = QStringView(name).mid(37);
    if (name.at(36) != u'.' || extension.isEmpty() || extension.size() > 16)
        return false;
    return std::all_of(extension.begin(), extension.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

} // namespace platform
