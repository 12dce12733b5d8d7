/*
 * Supplies the provider defaults that produce text: a line feed and the two names built on the
 * root name.
 */
#include "kit/codegen/ZLCocoaLanguageProvider.h"

#include "kit/codegen/ZLCodeTemplate.h"


void ZLCocoaLanguageProvider::addNewline()
{
    append(QStringLiteral("\n"));
}

QString ZLCocoaLanguageProvider::generatedClassName() const
{
    // Otherwise a null root would give just "View".
    if (m_projectRootName.isNull())
        return QString();
    return m_projectRootName + QStringLiteral("View");
}

QString ZLCocoaLanguageProvider::passthroughClassname() const
{
    return ZLCodeTemplate::fill("_%@PassthroughView", {m_projectRootName});
}
