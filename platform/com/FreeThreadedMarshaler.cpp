/*
 * Provides an aggregatable free-threaded marshaler as one heap object with two COM faces. Inner is
 * the non-delegating IUnknown that the outer object keeps; its reference count alone decides when
 * the whole object is deleted, and its QueryInterface hands out itself or the IMarshal face.
 * Marshal forwards QueryInterface, AddRef and Release to the outer object, and its marshalling
 * methods return E_NOTIMPL. CoCreateFreeThreadedMarshaler creates the object holding one reference
 * on Inner and returns that interface.
 */
#include "platform/com/FreeThreadedMarshaler.h"

#include <atomic>
#include <new>

namespace kelm::com {

namespace {
class FreeThreadedMarshaler final {
public:
    // m_inner receives a reference to the object still being built; it only stores it.
    explicit FreeThreadedMarshaler(IUnknown* outer) noexcept : m_inner(*this), m_marshal(outer) {}

    IUnknown* GetInner() { return &m_inner; }

private:
    // The inner object's own IUnknown: the only one that counts on it.
    class Inner final : public IUnknown {
    public:
        explicit Inner(FreeThreadedMarshaler& owner) noexcept : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
            if (!object) return E_POINTER;
            if (iid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            if (iid == IID_IMarshal) {
                *object = &Owner().m_marshal;
                // Counted on the outer object, so a held IMarshal keeps the outer object alive,
                // not the marshaler.
                Owner().m_marshal.AddRef();
                return S_OK;
            }
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() noexcept override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
        ULONG Release() noexcept override {
            // The count starts at 1, the reference handed out by CoCreateFreeThreadedMarshaler;
            // acq_rel makes writes made before the last release visible to the thread that
            // deletes.
            const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
            // Deleting the owner also destroys this Inner, so only the local left is used
            // afterwards.
            if (left == 0) delete &Owner();
            return left;
        }

    private:
        FreeThreadedMarshaler& Owner() { return m_owner; }
        FreeThreadedMarshaler& m_owner;
        std::atomic<ULONG> m_refs{1};
    };

    // IMarshal, delegating its IUnknown to the outer object.
    class Marshal final : public IMarshal {
    public:
        explicit Marshal(IUnknown* outer) noexcept : m_outer(outer) {}
        HRESULT QueryInterface(REFIID iid, void** object) noexcept override { return m_outer->QueryInterface(iid, object); }
        ULONG AddRef() noexcept override { return m_outer->AddRef(); }
        ULONG Release() noexcept override { return m_outer->Release(); }

        HRESULT GetUnmarshalClass(REFIID, void*, DWORD, CLSID*) noexcept override { return E_NOTIMPL; }
        HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, DWORD*) noexcept override { return E_NOTIMPL; }
        HRESULT MarshalInterface(IStream*, REFIID, void*, DWORD) noexcept override { return E_NOTIMPL; }
        HRESULT UnmarshalInterface(IStream*, REFIID, void**) noexcept override { return E_NOTIMPL; }
        HRESULT ReleaseMarshalData(IStream*) noexcept override { return E_NOTIMPL; }
        HRESULT DisconnectObject(DWORD) noexcept override { return S_OK; }

    private:
        IUnknown* m_outer;  // not counted: the outer object owns the marshaler
    };

    Inner m_inner;
    Marshal m_marshal;
};
}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** inner) noexcept {
    if (!inner) return E_POINTER;
    *inner = nullptr;
    if (!outer) return E_INVALIDARG;
    // nothrow makes a failed allocation return null instead of throwing out of this noexcept
    // function.
    auto* marshaler = new (std::nothrow) FreeThreadedMarshaler(outer);
    if (!marshaler) return E_OUTOFMEMORY;
    *inner = marshaler->GetInner();
    return S_OK;
}

}  // namespace kelm::com
