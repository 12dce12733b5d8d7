#pragma once
// One bitmap of a project's image library, named by a UUID string identifier.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class ImageSet {
public:
    enum class Scale { x1 = 1, x2 = 2, x3 = 3 };
    enum class Format { jpeg, png };

    // A set with a fresh identifier.
    ImageSet(QImage cgImage, Scale scale, Format format);
    ImageSet(QString identifier, QImage cgImage, Scale scale, Format format);

    const QString& identifier() const { return m_identifier; }
    const QImage& cgImage() const { return m_cgImage; }
    Scale scale() const { return m_scale; }
    Format format() const { return m_format; }

    // The factor of the scale: 1, 2 or 3.
    static double factor(Scale scale) { return double(int(scale)); }
    // The pixel size divided by the scale factor.
    QSizeF sizeInPoints() const;
    // The identifier + "." + "png" or "jpeg": the set's file name in the package's "images".
    QString identifierFilenameIncludingExtension() const;

private:
    QString m_identifier;
    QImage m_cgImage;
    Scale m_scale;
    Format m_format;
};
