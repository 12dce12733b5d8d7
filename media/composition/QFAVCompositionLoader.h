#pragma once
// A loader of compositions with a delegate, two flags and a title. Starting a load does nothing
// yet: nothing in the application loads compositions this way.
#include <QString>
#include <memory>
#include <optional>

// The loader's delegate; it has no requirements of its own yet. Held weakly by the loader.
class QFAVCompositionLoaderDelegate {
public:
    virtual ~QFAVCompositionLoaderDelegate() = default;
};

class QFAVCompositionLoader {
public:
    QFAVCompositionLoader() = default;
    virtual ~QFAVCompositionLoader() = default;
    QFAVCompositionLoader(const QFAVCompositionLoader&) = delete;
    QFAVCompositionLoader& operator=(const QFAVCompositionLoader&) = delete;

    // Null once the delegate is gone.
    std::shared_ptr<QFAVCompositionLoaderDelegate> loadingDelegate() const { return m_loadingDelegate.lock(); }
    void setLoadingDelegate(const std::shared_ptr<QFAVCompositionLoaderDelegate>& delegate) { m_loadingDelegate = delegate; }
    bool cancelled() const { return m_cancelled; }
    void setCancelled(bool cancelled) { m_cancelled = cancelled; }
    bool forExport() const { return m_forExport; }
    void setForExport(bool forExport) { m_forExport = forExport; }
    std::optional<QString> title() const { return m_title; }
    void setTitle(std::optional<QString> title) { m_title = std::move(title); }

    // Returns at once, touching neither the fields nor the delegate.
    virtual void startCompositionLoading() {}

private:
    std::weak_ptr<QFAVCompositionLoaderDelegate> m_loadingDelegate;
    bool m_cancelled = false;
    bool m_forExport = false;
    std::optional<QString> m_title;
};
