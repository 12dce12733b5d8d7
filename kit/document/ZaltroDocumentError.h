#pragma once
// The error a failed document read throws: a case and its message. As a platform error its
// domain is "ZaltroKit.ZaltroDocumentError" and its code the case's position.
#include <QString>
#include <stdexcept>

class ZaltroDocumentError : public std::runtime_error {
public:
    enum class Case { CantOpenDocument = 0, NeedsUpdating = 1, NewerThanAppVersion = 2, NotFound = 3 };

    ZaltroDocumentError(Case errorCase, const QString& message);

    static ZaltroDocumentError CantOpenDocument(const QString& message) { return {Case::CantOpenDocument, message}; }
    static ZaltroDocumentError NeedsUpdating(const QString& message) { return {Case::NeedsUpdating, message}; }
    static ZaltroDocumentError NewerThanAppVersion(const QString& message) { return {Case::NewerThanAppVersion, message}; }
    static ZaltroDocumentError NotFound(const QString& message) { return {Case::NotFound, message}; }

    // Marks a failure the reader has already told the user of (with an alert), so that its
    // callers do not tell it again.
    ZaltroDocumentError& presented()
    {
        m_presented = true;
        return *this;
    }
    bool wasPresented() const { return m_presented; }

    Case errorCase() const { return m_case; }
    QString message() const { return m_message; }
    static QString domain() { return QStringLiteral("ZaltroKit.ZaltroDocumentError"); }
    int code() const { return int(m_case); }

private:
    Case m_case;
    QString m_message;
    bool m_presented = false;
};
