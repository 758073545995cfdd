#pragma once

#include "platform/com/Stream.h"

namespace kelm::com {

// Marshalling an interface to another apartment. Everything in this system
// is in one process, so nothing is ever marshalled: an object that
// aggregates the free-threaded marshaler says by answering IMarshal that its
// interfaces may be called from any thread as they are.
struct IMarshal : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000003-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetUnmarshalClass(REFIID iid, void* object, DWORD destContext, CLSID* clsid) noexcept = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID iid, void* object, DWORD destContext, DWORD* size) noexcept = 0;
    virtual HRESULT MarshalInterface(IStream* stream, REFIID iid, void* object, DWORD destContext) noexcept = 0;
    virtual HRESULT UnmarshalInterface(IStream* stream, REFIID iid, void** object) noexcept = 0;
    virtual HRESULT ReleaseMarshalData(IStream* stream) noexcept = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) noexcept = 0;

protected:
    ~IMarshal() = default;
};

inline constexpr const IID& IID_IMarshal = IMarshal::kIid;

// Makes the marshaler as an inner object of `outer`: *inner is its own
// (non-delegating) IUnknown, which the outer object keeps and asks for
// IMarshal from its QueryInterface. The IMarshal it gives counts its
// references on the outer object. E_INVALIDARG without an outer object.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** inner) noexcept;

}  // namespace kelm::com
