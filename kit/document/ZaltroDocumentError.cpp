/*
 * Keeps the message as QString beside the what() text.
 */
#include "kit/document/ZaltroDocumentError.h"

ZaltroDocumentError::ZaltroDocumentError(Case errorCase, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_case(errorCase)
    , m_message(message)
{
}
