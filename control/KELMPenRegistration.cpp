/*
 * Self-registers the module. RegisterServer first makes sure the type library and toolbox picture
 * files exist beside the module, writing them from code when missing, and registers the type
 * library. It then writes every class's entries in one registry update and marks the control with
 * two component categories. Each class supplies its own update function, so UpdateAll only loops
 * over them. Steps run in order and return on the first error, leaving the earlier steps in place;
 * UnregisterServer removes the type library, the classes and the implemented-category marks in the
 * same way.
 */
#include "control/KELMPenRegistration.h"

#include <unistd.h>

#include "control/CKELMPenCtrl.h"
#include "control/KELMPenControlIds.h"
#include "control/KELMPenStrings.h"
#include "platform/com/Categories.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Creation.h"
#include "platform/com/TextFile.h"
#include "platform/com/TypeInfo.h"
#include "platform/gfx/Brushes.h"
#include "platform/gfx/Codecs.h"
#include "platform/gfx/Graphics.h"

namespace kelm {

using namespace com;

namespace {

// The locale under which category descriptions are registered.
constexpr LCID kCategoryLocale = 0x409;
constexpr int kToolboxBitmapSize = 16;

std::string FolderOf(const std::string& modulePath) {
    // Example: "a/b/libkelmpen.so" gives "a/b" and a bare "libkelmpen.so" gives ".". A module in
    // the root gives an empty folder, so paths built from it still start with "/".
    const std::size_t slash = modulePath.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);
}

// F_OK tests only that the path exists, not that it can be read.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The file as the build made it, or else written now where it can be.
bool EnsureFile(const std::string& path, bool (*write)(const std::string&)) {
    // The writer runs only when the file is missing, so an existing file is used as it is and
    // never rewritten.
    return Exists(path) || write(path);
}

// The type library beside the module, if it is this module's.
HRESULT LoadOwnTypeLib(const std::string& path, ITypeLib** lib) {
    ComPtr<ITypeLib> loaded;
    HRESULT hr = LoadTypeLib(path, loaded.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        return hr;
    }
    TLIBATTR* attr = nullptr;
    hr = loaded->GetLibAttr(&attr);
    if (FAILED(hr)) {
        return hr;
    }
    // A file of another library or version fails here. Since EnsureFile leaves existing files
    // alone, such a file makes RegisterServer return SELFREG_E_TYPELIB.
    const bool ours = attr->guid == LIBID_KELMPenControlLibLib && attr->wMajorVerNum == kKELMPenTypeLibMajor &&
                      attr->wMinorVerNum == kKELMPenTypeLibMinor;
    // The attributes are released before the result of the check is acted on.
    loaded->ReleaseTLibAttr(attr);
    if (!ours) {
        return TYPE_E_INVDATAREAD;
    }
    *lib = loaded.Detach();
    return S_OK;
}

// Everything registered with an outside name goes through the one manager
// the platform offers for it.
HRESULT WithCategoryManager(const std::function<HRESULT(ICatRegister&)>& use) {
    // A fresh manager is created for every call.
    ComPtr<ICatRegister> manager;
    const HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ICatRegister, manager.ReleaseAndGetVoidAddressOf());
    if (FAILED(hr)) {
        return hr;
    }
    return use(*manager);
}

HRESULT UpdateAll(std::span<const ModuleClass> classes, bool registering, const std::string& modulePath) {
    // All classes are updated within one Registry::Update call; the first failing class ends the
    // loop, and its HRESULT is returned.
    return Registry::Update(Registry::DefaultPath(), [&](Registry& registry) {
        for (const ModuleClass& c : classes) {
            const HRESULT hr = c.updateRegistry(registry, registering, modulePath);
            if (FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    });
}

}  // namespace

HRESULT UpdateControlRegistry(Registry& registry, bool registering, const std::string& modulePath) {
    if (!registering) {
        // Unregistration removes the class together with its ProgId.
        return UnregisterClass(registry, CLSID_KELMPenCtrl, kKELMPenCtrlProgId);
    }
    ClassRegistration r;
    r.clsid = CLSID_KELMPenCtrl;
    r.progId = kKELMPenCtrlProgId;
    r.typeName = kIdsKELMPenCtrl;
    r.modulePath = modulePath;
    r.threadingModel = "Apartment";
    r.control = true;
    r.miscStatus = kKELMPenCtrlMiscStatus;
    r.typeLib = LIBID_KELMPenControlLibLib;
    r.typeLibVersion = "1.0";
    // The toolbox picture is named only if the file is there; RegisterServer tries to create it
    // just before updating the classes.
    if (const std::string bitmap = ToolboxBitmapPathFor(modulePath); Exists(bitmap)) {
        r.toolboxBitmap = bitmap;
    }
    return RegisterClass(registry, r);
}

HRESULT UpdatePropertyPageRegistry(Registry& registry, bool registering, const CLSID& clsid, const char* typeName,
                                   const std::string& modulePath) {
    if (!registering) {
        // Property pages are registered without a ProgId, so none is removed.
        return UnregisterClass(registry, clsid, {});
    }
    ClassRegistration r;
    r.clsid = clsid;
    r.typeName = typeName;
    r.modulePath = modulePath;
    r.threadingModel = "Apartment";
    return RegisterClass(registry, r);
}

TypeLibDesc KELMPenTypeLib() {
    TypeLibDesc desc;
    desc.libid = LIBID_KELMPenControlLibLib;
    desc.majorVersion = kKELMPenTypeLibMajor;
    desc.minorVersion = kKELMPenTypeLibMinor;
    desc.name = "KELMPenControlLibLib";
    desc.help = "KELMPenControlLib ActiveX Control module";
    // The interfaces come from the control's dispatch map and event table, so a written type
    // library follows whatever members they hold.
    desc.interfaces = {&CKELMPenCtrl::DispatchMapOf().Table(), &CKELMPenCtrl::EventTable()};
    // One coclass, with the dispatch interface as its default and the event interface as its
    // default source.
    desc.coclasses = {CoClassInfo{CLSID_KELMPenCtrl,
                                  "KELMPenControlLib",
                                  "KELMPen Control",
                                  {{DIID_DKELMPenControlLib, IMPLTYPEFLAG_FDEFAULT},
                                   {DIID_DKELMPenControlLibEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}}};
    return desc;
}

std::string TypeLibPathFor(const std::string& modulePath) { return FolderOf(modulePath) + "/KELMPenControlLib.tlb"; }

std::string ToolboxBitmapPathFor(const std::string& modulePath) { return FolderOf(modulePath) + "/KELMPenCtrl.png"; }

// Any failure returns an empty vector, which callers treat as failure.
std::vector<std::uint8_t> ToolboxBitmapPng() {
    std::vector<std::uint8_t> png;
    const std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(kToolboxBitmapSize, kToolboxBitmapSize);
    if (bitmap == nullptr) {
        return png;
    }
    const std::unique_ptr<gfx::Graphics> graphics = gfx::Graphics::FromImage(bitmap.get());
    if (graphics == nullptr) {
        return png;
    }
    graphics->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    // A writing brush: the inked tip coming to a point, under a red handle.
    const gfx::PointF tip[] = {{1.0f, 15.0f}, {8.2f, 6.3f}, {11.7f, 9.8f}};
    graphics->FillPolygon(gfx::SolidBrush(0xFF000000), tip, static_cast<int>(std::size(tip)));
    graphics->FillEllipse(gfx::SolidBrush(0xFF000000), 7.5f, 5.5f, 5.0f, 5.0f);
    const gfx::PointF handle[] = {{10.5f, 5.0f}, {14.0f, 1.0f}, {15.0f, 2.0f}, {11.5f, 6.0f}};
    graphics->FillPolygon(gfx::SolidBrush(0xFFC0392B), handle, static_cast<int>(std::size(handle)));
    // On a failed encoding the output is cleared, so empty stays the only failure result.
    if (gfx::codec::EncodePng(*bitmap, &png) != gfx::Status::Ok) {
        png.clear();
    }
    return png;
}

bool WriteTypeLibFile(const std::string& path) { return SUCCEEDED(WriteTypeLib(KELMPenTypeLib(), path)); }

bool WriteToolboxBitmapFile(const std::string& path) {
    try {
        const std::vector<std::uint8_t> png = ToolboxBitmapPng();
        return !png.empty() &&
               detail::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    } catch (...) {
        return false;
    }
}

HRESULT RegisterServer(const std::string& modulePath, std::span<const ModuleClass> classes) {
    const std::string typeLibPath = TypeLibPathFor(modulePath);
    ComPtr<ITypeLib> typeLib;
    // The type library must exist, load as this library's own and register before any class is
    // written; a failure here returns before UpdateAll runs.
    if (!EnsureFile(typeLibPath, &WriteTypeLibFile) ||
        FAILED(LoadOwnTypeLib(typeLibPath, typeLib.ReleaseAndGetAddressOf())) ||
        FAILED(RegisterTypeLib(typeLib.Get(), typeLibPath))) {
        return SELFREG_E_TYPELIB;
    }
    // The toolbox only shows the picture: without one the control still registers.
    EnsureFile(ToolboxBitmapPathFor(modulePath), &WriteToolboxBitmapFile);
    if (FAILED(UpdateAll(classes, true, modulePath))) {
        return SELFREG_E_CLASS;
    }
    // Each category is defined with its description and then marked as implemented by the control,
    // in that order.
    HRESULT hr = RegisterComponentCategory(CATID_SafeForInitializing, kSafeForInitializingDescription);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterImplementedCategory(CATID_SafeForInitializing);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterComponentCategory(CATID_SafeForScripting, kSafeForScriptingDescription);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterImplementedCategory(CATID_SafeForScripting);
    if (FAILED(hr)) {
        return hr;
    }
    return S_OK;
}

HRESULT UnregisterServer(const std::string& modulePath, std::span<const ModuleClass> classes) {
    // Only the control's implemented-category marks are removed; the category definitions made at
    // registration stay.
    if (FAILED(UnRegisterTypeLib(LIBID_KELMPenControlLibLib, kKELMPenTypeLibMajor, kKELMPenTypeLibMinor))) {
        return SELFREG_E_TYPELIB;
    }
    if (FAILED(UpdateAll(classes, false, modulePath))) {
        return SELFREG_E_CLASS;
    }
    const HRESULT hr = UnregisterImplementedCategory(CATID_SafeForInitializing);
    if (FAILED(hr)) {
        return hr;
    }
    return UnregisterImplementedCategory(CATID_SafeForScripting);
}

HRESULT RegisterComponentCategory(const CATID& category, std::string_view description) {
    return WithCategoryManager([&](ICatRegister& manager) {
        const CATEGORYINFO info = MakeCategoryInfo(category, kCategoryLocale, description);
        return manager.RegisterCategories(1, &info);
    });
}

HRESULT RegisterImplementedCategory(const CATID& category) {
    // Categories are marked against the control's class only, not against its property pages.
    return WithCategoryManager(
        [&](ICatRegister& manager) { return manager.RegisterClassImplCategories(CLSID_KELMPenCtrl, 1, &category); });
}

HRESULT UnregisterImplementedCategory(const CATID& category) {
    return WithCategoryManager([&](ICatRegister& manager) {
        return manager.UnRegisterClassImplCategories(CLSID_KELMPenCtrl, 1, &category);
    });
}

}  // namespace kelm
