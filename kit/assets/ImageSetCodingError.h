#pragma once
// The error of reading an image set's record ("images.json"): a required key that is absent,
// a member of the wrong JSON type, a scale or format outside its cases, or an image type
// other than 0, 1 or 2 ("Could not decode ImageType").
#include <QString>
#include <stdexcept>

class ImageSetCodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted, imageTypeDecoding };

    ImageSetCodingError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_message(message)
    {
    }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};
