#pragma once
// A named animation of a project. For now it carries its identity and the weak links to the
// manager and the project that hold it.
#include <QString>
#include <memory>

class ZLAnimationsManager;
class ZLProject;

class ZLAnimation : public std::enable_shared_from_this<ZLAnimation> {
public:
    // Named "Untitled Animation", with a fresh UUID string identifier.
    ZLAnimation();
    ZLAnimation(QString identifier, QString name);
    ZLAnimation(const ZLAnimation&) = delete;
    ZLAnimation& operator=(const ZLAnimation&) = delete;

    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    std::shared_ptr<ZLAnimationsManager> animationsManager() const { return m_animationsManager.lock(); }
    void setAnimationsManager(const std::shared_ptr<ZLAnimationsManager>& manager) { m_animationsManager = manager; }
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    void setProject(const std::shared_ptr<ZLProject>& project) { m_project = project; }

private:
    QString m_identifier;
    QString m_name;
    std::weak_ptr<ZLAnimationsManager> m_animationsManager;
    std::weak_ptr<ZLProject> m_project;
};
