/*
 * Joins code and detail into the what() text before the base class is built: "Error 1: reason", or
 * just "Error 1" without a detail.
 */
#include "kit/document/ZLProjectModelUpdateError.h"

namespace {

std::string describe(const QString& code, const QString& detail)
{
    return (detail.isEmpty() ? code : code + QStringLiteral(": ") + detail).toStdString();
}

} // namespace

ZLProjectModelUpdateError::ZLProjectModelUpdateError(const QString& code, const QString& detail)
    : std::runtime_error(describe(code, detail))
    , m_code(code)
    , m_detail(detail)
{
}
