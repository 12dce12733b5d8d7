#include "kit/assets/ImageSet.h"

#include "platform/foundation/Uuid.h"

ImageSet::ImageSet(QImage cgImage, Scale scale, Format format)
    : ImageSet(platform::newUuidString(), std::move(cgImage), scale, format)
{
}

ImageSet::ImageSet(QString identifier, QImage cgImage, Scale scale, Format format)
    : m_identifier(std::move(identifier))
    , m_cgImage(std::move(cgImage))
    , m_scale(scale)
    , m_format(format)
{
}

QSizeF ImageSet::sizeInPoints() const
{
    const double f = factor(m_scale);
    return QSizeF(m_cgImage.width() / f, m_cgImage.height() / f);
}

QString ImageSet::identifierFilenameIncludingExtension() const
{
    return m_identifier + (m_format == Format::png ? QStringLiteral(".png") : QStringLiteral(".jpeg"));
}
