#pragma once
// A folder of resources found by name, type and sub-folder. The application's bundle and the
// framework's own bundle are the same folder, "resources" of the installation: the folder
// named by ZALTRO_RESOURCES_DIR when set, else the first "resources" folder next to the
// executable or up to three folders above it, else "resources" of ZALTRO_SOURCE_DIR.
#include <QString>
#include <optional>

class ZaltroBundle {
public:
    explicit ZaltroBundle(QString resourceDirectory);

    // Found once, on first use (safe against concurrent first use), and kept.
    static const ZaltroBundle& zaltroKitBundle();
    static const ZaltroBundle& mainBundle();

    // Empty when no resource folder was found.
    const QString& resourceDirectory() const { return m_resourceDirectory; }
    // The path of "<subdirectory>/<name>.<type>" when it is a file; none otherwise.
    std::optional<QString> pathForResource(const QString& name, const QString& type, const QString& subdirectory = {}) const;

private:
    QString m_resourceDirectory;
};
