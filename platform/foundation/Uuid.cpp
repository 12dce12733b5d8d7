#include "platform/foundation/Uuid.h"

#include <QRandomGenerator>

namespace platform {

namespace {

// Where the dashes stand in the canonical text.
constexpr bool isDashPlace(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

QString newUuidString()
{
    // Asked for by the ten thousand (every new or copied object of a large edit): the text is
    // written digit by digit into one string, upper-case as it goes. The random bits come from
    // the process's seeded generator, not from the system's source at every call (a processor
    // instruction that costs microseconds in a virtual machine).
    quint32 random[4];
    QRandomGenerator::global()->fillRange(random);
    // The bytes of a version 4, variant 1 UUID in the order of its text, the random words laid
    // out as QUuid takes them (data1, data2, data3 and the eight bytes of data4).
    const uchar bytes[16] = {
        uchar(random[0] >> 24),      uchar(random[0] >> 16),
        uchar(random[0] >> 8),       uchar(random[0]),
        uchar(random[1] >> 8),       uchar(random[1]),
        uchar(((random[1] >> 24) & 0x0F) | 0x40), uchar(random[1] >> 16), // version 4
        uchar((random[2] & 0x3F) | 0x80),                                  // variant 1
        uchar(random[2] >> 8),
        uchar(random[2] >> 16),      uchar(random[2] >> 24),
        uchar(random[3]),            uchar(random[3] >> 8),
        uchar(random[3] >> 16),      uchar(random[3] >> 24),
    };
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    return text;
}

bool isCanonicalUuidString(const QString& text)
{
    if (text.size() != 36)
        return false;
    // Every character is looked at, without a branch on each: identifiers are checked by the
    // ten thousand when many records are read.
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    unsigned wrong = 0;
    for (int i = 0; i < 36; ++i) {
        const char16_t ch = c[i];
        const bool hexDigit = unsigned(ch - u'0') < 10u || unsigned(ch - u'A') < 6u;
        wrong |= isDashPlace(i) ? unsigned(ch != u'-') : unsigned(!hexDigit);
    }
    return wrong == 0;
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
