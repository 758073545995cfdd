// Creates the pen control through its module's class factory and sets and
// reads one property through IDispatch, as a C++ host does.
#include <dlfcn.h>

#include <cstdio>

#include "control/KELMPenControlIds.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

using namespace kelm;
using namespace kelm::com;

int main() {
    // RTLD_NOW resolves every symbol at load time, so a module with a missing dependency fails
    // here with exit code 1 and not later in the middle of a call.
    void* module = ::dlopen(KELMPEN_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", KELMPEN_MODULE, ::dlerror());
        return 1;
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    ComPtr<IDispatch> control;
    // The conditions short-circuit, so CreateInstance runs only after a class factory was
    // obtained; any failure at either step gives exit code 2.
    if (getClassObject == nullptr ||
        FAILED(getClassObject(CLSID_KELMPenCtrl, IID_IClassFactory, factory.ReleaseAndGetVoidAddressOf())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IDispatch, control.ReleaseAndGetVoidAddressOf()))) {
        std::fprintf(stderr, "cannot create the control\n");
        return 2;
    }
    Variant width(DOUBLE{0.5});
    DISPID put = DISPID_PROPERTYPUT;
    // A property put needs its single argument to be named DISPID_PROPERTYPUT, which is why there
    // is one named argument next to the one value.
    DISPPARAMS setParams{&width, &put, 1, 1};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant zoom;
    if (FAILED(control->Invoke(dispid::PenWidth, IID_NULL, 0, DISPATCH_PROPERTYPUT, &setParams, nullptr, nullptr,
                               nullptr)) ||
        FAILED(control->Invoke(dispid::Zoom, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &zoom, nullptr, nullptr)) ||
        zoom.vt != VT_R4) {
        std::fprintf(stderr, "the control does not answer\n");
        return 3;
    }
    std::printf("control created, zoom %g\n", static_cast<double>(zoom.fltVal));
    // Releases the control before its factory so that both are gone before main returns.
    control = nullptr;
    factory = nullptr;
    return 0;
}
