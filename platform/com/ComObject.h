#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/ComPtr.h"
#include "platform/com/ModuleLock.h"

namespace kelm::com {

namespace detail {
// The interface of `iid` reached from an implementation of I: I itself or an
// interface I extends.
template <class I>
void* FindInChain(I* object, REFIID iid) noexcept {
    if (iid == I::kIid) {
        return object;
    }
    if constexpr (requires { typename I::Base; }) {
        return FindInChain<typename I::Base>(object, iid);
    } else {
        return nullptr;
    }
}
}  // namespace detail

// Implements IUnknown for an object with the given interfaces: an atomic
// reference count and a QueryInterface table of the interfaces and those
// they extend, the first interface's IUnknown being the object's identity.
// An object that answers more (a dispinterface id, an aggregated inner
// object) overrides FindInterface and falls back on this one. Every object
// counts as alive in its module until its last reference goes.
template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0);
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = FindInterface(iid);
        if (!*object) return E_NOINTERFACE;
        static_cast<IUnknown*>(static_cast<First*>(this))->AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() noexcept override {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            // A reference taken and given back while the object is being
            // destroyed must not destroy it a second time.
            m_refs.store(kDestroying, std::memory_order_relaxed);
            OnFinalRelease();
            delete this;
        }
        return left;
    }

    // The object's identity.
    IUnknown* GetUnknown() noexcept { return static_cast<First*>(this); }

protected:
    // Made with one reference, which MakeCom hands to its caller.
    ComObject() noexcept { ModuleLock::ObjectMade(); }
    virtual ~ComObject() { ModuleLock::ObjectGone(); }

    // Runs once the last reference is gone, before the destructors.
    virtual void OnFinalRelease() noexcept {}

    virtual void* FindInterface(REFIID iid) noexcept {
        if (iid == IID_IUnknown) return GetUnknown();
        void* found = nullptr;
        ((found = found ? found : detail::FindInChain<Interfaces>(static_cast<Interfaces*>(this), iid)), ...);
        return found;
    }

private:
    static constexpr ULONG kDestroying = 1u << 30;
    std::atomic<ULONG> m_refs{1};
};

// A new object holding its one reference; null when it cannot be made
// (out of memory, or its constructor threw).
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) noexcept {
    try {
        return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace kelm::com
