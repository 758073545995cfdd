#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/DispatchMap.h"

namespace kelm::com {

// A COM object whose IDispatch comes from a dispatch map, and which answers
// the map's interface id with that IDispatch. The derived class returns its
// map from GetDispatchMap.
template <class... Interfaces>
class DispatchObject : public ComObject<IDispatch, Interfaces...> {
    using Base = ComObject<IDispatch, Interfaces...>;

public:
    HRESULT GetTypeInfoCount(UINT* count) noexcept override { return GetDispatchMap().GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override {
        return GetDispatchMap().GetTypeInfo(index, info);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override {
        return GetDispatchMap().GetIDsOfNames(iid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) noexcept override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return GetDispatchMap().InvokeOn(*this, id, flags, params, result, excepInfo, argErr);
    }

protected:
    virtual const DispatchMapBase& GetDispatchMap() const noexcept = 0;

    void* FindInterface(REFIID iid) noexcept override {
        if (iid == GetDispatchMap().Table().Iid()) return static_cast<IDispatch*>(this);
        return Base::FindInterface(iid);
    }
};

}  // namespace kelm::com
