#pragma once
// The error of the media readers: a file that cannot be opened or holds no usable media.
#include <QString>
#include <stdexcept>

namespace platform {

class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace platform
