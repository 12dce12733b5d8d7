#pragma once
// The error of a failed update of an older package: a short code ("Error 1", "Error 2",
// "Error 4" to "Error 7", "Erorr 1") that says which check failed, and a sentence that says
// what was wrong with the package. what() gives both.
#include <QString>
#include <stdexcept>

class ZLProjectModelUpdateError : public std::runtime_error {
public:
    ZLProjectModelUpdateError(const QString& code, const QString& detail);

    static ZLProjectModelUpdateError genericError(const QString& code, const QString& detail = {})
    {
        return ZLProjectModelUpdateError(code, detail);
    }

    // The short code.
    const QString& message() const { return m_code; }
    const QString& detail() const { return m_detail; }

private:
    QString m_code;
    QString m_detail;
};

// Throws the generic update error with its code and detail.
[[noreturn]] inline void failUpdate(const char* code, const QString& detail)
{
    throw ZLProjectModelUpdateError::genericError(QLatin1String(code), detail);
}
