#pragma once
// One video asset: its identifier (also its file name in the package's "videos") and the
// path of its working copy in the asset manager's temporary folder.
#include <QString>

class Asset {
public:
    Asset(QString identifier, QString managedPath)
        : m_identifier(std::move(identifier))
        , m_managedPath(std::move(managedPath))
    {
    }

    const QString& identifier() const { return m_identifier; }
    const QString& managedPath() const { return m_managedPath; }

private:
    QString m_identifier;
    QString m_managedPath;
};
