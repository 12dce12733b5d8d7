#pragma once
// Weak references to delegates that are not shared objects. A delegate derives from
// ZLDDelegateLifetime; a ZLDWeakDelegate<T> pointing at it answers null once the delegate is gone.
#include <memory>

class ZLDDelegateLifetime {
public:
    ZLDDelegateLifetime() = default;
    ZLDDelegateLifetime(const ZLDDelegateLifetime&) : ZLDDelegateLifetime() {}
    ZLDDelegateLifetime& operator=(const ZLDDelegateLifetime&) { return *this; }
    virtual ~ZLDDelegateLifetime() = default;

    std::weak_ptr<void> lifetimeToken() const { return m_token; }

private:
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

template <typename T>
class ZLDWeakDelegate {
public:
    ZLDWeakDelegate() = default;
    ZLDWeakDelegate(T* delegate) : m_delegate(delegate), m_token(delegate ? delegate->lifetimeToken() : std::weak_ptr<void>()) {}

    // The delegate while it lives, else null.
    T* get() const { return m_token.expired() ? nullptr : m_delegate; }
    // Used as a pointer, it is the delegate while it lives, else null.
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
    // The object last set, alive or not (for comparisons only).
    T* assigned() const { return m_delegate; }

private:
    T* m_delegate = nullptr;
    std::weak_ptr<void> m_token;
};
