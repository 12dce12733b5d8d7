#pragma once
// A template that cannot be parsed or rendered: the message names the line and column (both
// counted from 1) of the place in the template's text where the problem lies.
#include <QString>
#include <stdexcept>

namespace platform::text {

class TemplateError : public std::runtime_error {
public:
    TemplateError(const QString& message, int line, int column)
        : std::runtime_error(QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message).toStdString())
        , m_message(message)
        , m_line(line)
        , m_column(column)
    {
    }
    const QString& message() const { return m_message; }
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    QString m_message;
    int m_line;
    int m_column;
};

} // namespace platform::text
