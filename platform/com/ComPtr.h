#pragma once

#include <utility>

#include "platform/com/Unknown.h"

namespace kelm::com {

// Holds one reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}  // NOLINT: null converts implicitly
    // Takes a reference of its own.
    explicit ComPtr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.Get())) {}  // NOLINT: upcasts
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Adopts a reference that the caller already owns.
    static ComPtr Adopt(T* p) noexcept {
        ComPtr r;
        r.m_p = p;
        return r;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    void Attach(T* p) noexcept {
        Reset();
        m_p = p;
    }
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    // For out parameters: releases what is held first.
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &m_p;
    }
    void** ReleaseAndGetVoidAddressOf() noexcept { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    // A new reference for an out parameter.
    HRESULT CopyTo(T** out) const noexcept {
        if (!out) return E_POINTER;
        *out = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class U>
    HRESULT As(ComPtr<U>* out) const noexcept {
        if (!out) return E_POINTER;
        if (!m_p) {
            out->Reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(IidOf<U>(), out->ReleaseAndGetVoidAddressOf());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace kelm::com
