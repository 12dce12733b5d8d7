#include "kit/export/GsapNames.h"

QString gsap_codeFriendlyString(const QString& name)
{
    QString result;
    result.reserve(name.size());
    qsizetype index = 0;
    while (index < name.size()) {
        // Whole code points, so letters outside the basic plane are kept too.
        const bool pair = name.at(index).isHighSurrogate() && index + 1 < name.size() && name.at(index + 1).isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(name.at(index), name.at(index + 1)) : name.at(index).unicode();
        const qsizetype length = pair ? 2 : 1;
        if (QChar::isLetterOrNumber(codePoint)) {
            result.append(name.mid(index, length));
        }
        index += length;
    }
    return result;
}
