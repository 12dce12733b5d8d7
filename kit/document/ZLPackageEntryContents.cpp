#include "kit/document/ZLPackageEntryContents.h"

std::optional<QByteArray> packageEntryContents(const platform::FileWrapper& package, const QString& name)
{
    const std::shared_ptr<platform::FileWrapper> child = package.child(name);
    if (!child || !child->isRegularFile())
        return std::nullopt;
    try {
        return child->regularFileContents();
    } catch (const platform::FileWrapperError&) {
        return std::nullopt;
    }
}
