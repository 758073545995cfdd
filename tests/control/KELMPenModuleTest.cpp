/*
 * Integration tests for the built control module at KELM_PEN_MODULE_PATH, run against a registry
 * file that belongs to the test fixture. They register and unregister the module and read the keys
 * back; folder stamps show that registration only reads the type library and toolbox bitmap,
 * except when a lone copy has to write its missing files. Other tests copy the module into
 * read-only or private folders and register it there, sometimes in an unprivileged child process.
 * Further tests create the control by ProgID, check when the module may unload, and show that the
 * control uses the host's window, ink source and clock.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "control/KELMPenControlIds.h"
#include "platform/com/Categories.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/OleInterfaces.h"
#include "platform/com/Registry.h"
#include "platform/com/TypeLib.h"
#include "platform/gfx/Codecs.h"
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "platform/win/Window.h"
#include "tests/platform/com/ModuleRegistryTest.h"
#include "tests/platform/io/PathKinds.h"

namespace kelm {
namespace {

using namespace com;

namespace fs = std::filesystem;

// Both keys are built from the ids during static initialization, before any test runs.
const std::string kControlKey = "CLSID\\" + GuidToString(CLSID_KELMPenCtrl);
const std::string kLibKey = "TypeLib\\" + GuidToString(LIBID_KELMPenControlLibLib) + "\\1.0";
// The build folder of the module, where the build left the type library and the PNG.
const std::string kModuleFolder = fs::path(KELM_PEN_MODULE_PATH).parent_path().string();

// What a folder holds: each file's name with its size, inode and time, so
// that any write shows.
using FolderStamp = std::map<std::string, std::tuple<std::uintmax_t, ino_t, std::int64_t, long>>;
FolderStamp StampOf(const std::string& folder) {
    FolderStamp stamp;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        // lstat stamps a link itself rather than its target; entries it cannot stat are left out
        // of the stamp.
        if (::lstat(entry.path().c_str(), &info) == 0) {
            stamp[entry.path().filename().string()] = {info.st_size, info.st_ino, info.st_mtim.tv_sec,
                                                       info.st_mtim.tv_nsec};
        }
    }
    return stamp;
}

// Loads the module at path and runs its DllRegisterServer. The module stays
// loaded: LeakSanitizer cannot walk the thread-local storage of one that was
// unloaded.
HRESULT RegisterModuleAt(const std::string& path) {
    // A copy at another path loads as a module of its own; if it cannot be loaded the result is
    // CO_E_DLLNOTFOUND, and if the export is missing it is CO_E_ERRORINDLL.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    auto regist = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    return regist != nullptr ? regist() : CO_E_ERRORINDLL;
}

// The module, registered into a registry file of the test's own (KELM_REGISTRY).
class KELMPenModule : public testing::ModuleRegistryTest {
protected:
    // Runs once before every test of the suite, so the variable is set before any test loads the
    // module.
    static void SetUpTestSuite() {
        // Read by the module when it loads.
        ::setenv("KELM_URL_LOADING", "0", 1);
        testing::KeepModuleMappedUnderLeakCheck(KELM_PEN_MODULE_PATH);
    }
    static HRESULT RunExport(const char* name) { return ModuleRegistryTest::RunExport(KELM_PEN_MODULE_PATH, name); }

    // The empty name reads the key's default value; a failed read fails the test, naming the key
    // and value name, but the function still returns.
    static std::string Text(const Registry& r, const std::string& key, const char* name = "") {
        std::string value;
        EXPECT_EQ(r.GetString(key, name, &value), S_OK) << key << " " << name;
        return value;
    }
};

TEST_F(KELMPenModule, RegistersTheControlItsTypeLibraryAndItsCategories) {
    // Taken before the first registration, so the comparison afterwards covers both runs.
    const FolderStamp before = StampOf(kModuleFolder);
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);  // twice is fine
    // The build wrote the type library and the toolbox bitmap; registering only read them.
    EXPECT_EQ(StampOf(kModuleFolder), before);
    const Registry r = Load();
    const std::string modulePath = Text(r, kControlKey + "\\InprocServer32");
    // Only the file name is checked, because the folder depends on the build.
    EXPECT_NE(modulePath.find("libkelmpen.so"), std::string::npos);
    EXPECT_EQ(Text(r, kControlKey), "KELMPen 控件");
    EXPECT_EQ(Text(r, kControlKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Text(r, kControlKey + "\\ProgID"), "KELMPENCONTROLLI.KELMPenCtrl.1");
    EXPECT_TRUE(r.KeyExists(kControlKey + "\\Control"));
    EXPECT_FALSE(r.KeyExists(kControlKey + "\\Insertable"));
    // std::to_string gives decimal, so the registry must hold the number as decimal text.
    EXPECT_EQ(Text(r, kControlKey + "\\MiscStatus\\1"), std::to_string(0x20191));
    EXPECT_EQ(Text(r, kControlKey + "\\TypeLib"), GuidToString(LIBID_KELMPenControlLibLib));
    EXPECT_EQ(Text(r, kControlKey + "\\Version"), "1.0");
    EXPECT_EQ(Text(r, kControlKey + "\\ToolboxBitmap32"), kModuleFolder + "/KELMPenCtrl.png");
    EXPECT_EQ(Text(r, "KELMPENCONTROLLI.KELMPenCtrl.1\\CLSID"), GuidToString(CLSID_KELMPenCtrl));
    // Both property pages are served by the same module file and have no ProgID.
    for (const CLSID& page : {CLSID_KELMPenPropPage, CLSID_KELMPenPropActionPage}) {
        const std::string pageKey = "CLSID\\" + GuidToString(page);
        EXPECT_EQ(Text(r, pageKey), "KELMPen 属性页");
        EXPECT_EQ(Text(r, pageKey + "\\InprocServer32"), modulePath);
        EXPECT_FALSE(r.KeyExists(pageKey + "\\ProgID"));
    }

    EXPECT_EQ(Text(r, kLibKey), "KELMPenControlLibLib");
    const std::string typeLibPath = Text(r, kLibKey + "\\0\\linux64");
    // Cutting each path at its last '/' compares folders, so the type library must be registered
    // from beside the module.
    EXPECT_EQ(typeLibPath.substr(0, typeLibPath.rfind('/')), modulePath.substr(0, modulePath.rfind('/')));
    EXPECT_TRUE(r.KeyExists("Interface\\" + GuidToString(DIID_DKELMPenControlLib)));
    EXPECT_TRUE(r.KeyExists("Interface\\" + GuidToString(DIID_DKELMPenControlLibEvents)));
    // The library read back holds the control's members.
    ComPtr<ITypeLib> lib;
    // Loads version 1.0 with locale 0 through the registry entries just written.
    ASSERT_EQ(LoadRegTypeLib(LIBID_KELMPenControlLibLib, 1, 0, 0, lib.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ITypeInfo> dispatch;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(DIID_DKELMPenControlLib, dispatch.ReleaseAndGetAddressOf()), S_OK);

    const std::pair<CATID, const char*> categories[] = {
        {CATID_SafeForInitializing, "Controls safely initializable from persistent data!"},
        {CATID_SafeForScripting, "Controls safely scriptable!"}};
    for (const auto& [catid, description] : categories) {
        // Each category's description sits under the value named "409".
        EXPECT_EQ(Text(r, "Component Categories\\" + GuidToString(catid), "409"), description);
        EXPECT_TRUE(r.KeyExists(kControlKey + "\\Implemented Categories\\" + GuidToString(catid)));
    }

    ASSERT_EQ(RunExport("DllUnregisterServer"), S_OK);
    const Registry after = Load();
    // Unregistering removes the control, page, ProgID and library keys, while the category keys
    // stay, as checked below.
    EXPECT_FALSE(after.KeyExists(kControlKey));
    EXPECT_FALSE(after.KeyExists("CLSID\\" + GuidToString(CLSID_KELMPenPropPage)));
    EXPECT_FALSE(after.KeyExists("KELMPENCONTROLLI.KELMPenCtrl.1"));
    EXPECT_FALSE(after.KeyExists(kLibKey));
    for (const auto& [catid, description] : categories) {
        EXPECT_TRUE(after.KeyExists("Component Categories\\" + GuidToString(catid)));  // the categories stay
    }
    // Nothing left to unregister: the type library step fails first.
    EXPECT_EQ(RunExport("DllUnregisterServer"), SELFREG_E_TYPELIB);
}

TEST_F(KELMPenModule, ItsToolboxBitmapIsASmallPngOfInkOnNothing) {
    std::ifstream in(kModuleFolder + "/KELMPenCtrl.png", std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    gfx::Status status{};
    const std::unique_ptr<gfx::Bitmap> picture = gfx::codec::DecodePng(png, 1u << 10, &status);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_EQ(picture->GetHeight(), 16);
    int ink = 0;
    int clear = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            gfx::ARGB argb = 0;
            picture->GetPixel(x, y, &argb);
            // ink counts opaque black pixels exactly, and clear counts pixels whose alpha byte is
            // 0; more than 128 of the 256 pixels means most of the picture is transparent.
            ink += argb == 0xFF000000u ? 1 : 0;
            clear += (argb >> 24) == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 10);
    EXPECT_GT(clear, 128);
}

// An installed module where its user cannot write: registration only reads
// what the install put beside it. Without those files there, it cannot
// register the type library and writes nothing.
TEST_F(KELMPenModule, AModuleInAFolderItsUserCannotWriteRegistersAllTheSame) {
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);  // nobody may look in
    const std::string home = m_dir + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    // Only root may change a file's owner, so under other users the home folder stays with them.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    }
    // Two passes: one with the type library and PNG copied beside the module, and one with the
    // module alone.
    for (const bool withFiles : {true, false}) {
        const std::string prefix = m_dir + (withFiles ? "/installed" : "/bare");
        ASSERT_EQ(::mkdir(prefix.c_str(), 0755), 0);
        fs::copy_file(KELM_PEN_MODULE_PATH, prefix + "/libkelmpen.so");
        if (withFiles) {
            fs::copy_file(kModuleFolder + "/KELMPenControlLib.tlb", prefix + "/KELMPenControlLib.tlb");
            fs::copy_file(kModuleFolder + "/KELMPenCtrl.png", prefix + "/KELMPenCtrl.png");
        }
        // 0555 takes write access from everyone, so any write the module tried inside prefix would
        // fail, and the stamp compared afterwards would show it.
        ASSERT_EQ(::chmod(prefix.c_str(), 0555), 0);
        const FolderStamp before = StampOf(prefix);
        const std::string registry = home + (withFiles ? "/registry" : "/bare-registry");
        // The child returns a separate code for each step, 1 to 6, so the parent's message shows
        // which step failed; KELM_REGISTRY is set only in the child, so the parent's registry is
        // left alone.
        const int code = io::test::RunInChild([&] {
            ::setenv("KELM_REGISTRY", registry.c_str(), 1);
            const HRESULT hr = RegisterModuleAt(prefix + "/libkelmpen.so");
            // Without its files, registration must fail with exactly SELFREG_E_TYPELIB.
            if (!withFiles) return hr == SELFREG_E_TYPELIB ? 0 : 1;
            if (hr != S_OK) return 2;
            Registry r;
            std::string typeLib;
            std::string bitmap;
            if (FAILED(Registry::Load(registry, &r)) || FAILED(r.GetString(kLibKey + "\\0\\linux64", "", &typeLib)) ||
                FAILED(r.GetString(kControlKey + "\\ToolboxBitmap32", "", &bitmap))) {
                return 3;
            }
            // Both paths must point into prefix, meaning the files the install put there and not
            // the build's.
            if (typeLib != prefix + "/KELMPenControlLib.tlb" || bitmap != prefix + "/KELMPenCtrl.png") return 4;
            ComPtr<ITypeLib> lib;
            if (FAILED(LoadRegTypeLib(LIBID_KELMPenControlLibLib, 1, 0, 0, lib.ReleaseAndGetAddressOf()))) return 5;
            CLSID clsid{};
            return SUCCEEDED(CLSIDFromProgID(kKELMPenCtrlProgId, &clsid)) && clsid == CLSID_KELMPenCtrl ? 0 : 6;
        }, /*unprivileged=*/true);
        EXPECT_EQ(code, 0) << (withFiles ? "installed" : "bare");
        EXPECT_EQ(StampOf(prefix), before) << (withFiles ? "installed" : "bare");
        ::chmod(prefix.c_str(), 0755);
    }
}

// A module copied alone into a folder of the user's writes the files it
// misses there once, and never again.
TEST_F(KELMPenModule, AModuleWithoutItsFilesWritesThemOnceWhereItMay) {
    const std::string folder = m_dir + "/copy";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    fs::copy_file(KELM_PEN_MODULE_PATH, folder + "/libkelmpen.so");
    ASSERT_EQ(RegisterModuleAt(folder + "/libkelmpen.so"), S_OK);
    const FolderStamp written = StampOf(folder);
    // Three entries: the module plus the two files it wrote.
    EXPECT_EQ(written.size(), 3u);
    ASSERT_EQ(written.count("KELMPenControlLib.tlb"), 1u);
    ASSERT_EQ(written.count("KELMPenCtrl.png"), 1u);
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The same files the build wrote.
    EXPECT_EQ(bytesOf(folder + "/KELMPenControlLib.tlb"), bytesOf(kModuleFolder + "/KELMPenControlLib.tlb"));
    EXPECT_EQ(bytesOf(folder + "/KELMPenCtrl.png"), bytesOf(kModuleFolder + "/KELMPenCtrl.png"));
    // The second registration finds both files present and writes nothing, so the stamp does not
    // change.
    ASSERT_EQ(RegisterModuleAt(folder + "/libkelmpen.so"), S_OK);
    EXPECT_EQ(StampOf(folder), written);

    // A type library that is not this module's is not registered as its own.
    {
        // The temporary stream is flushed and closed at the end of the statement, before
        // registration reads the file; the text names a different library id.
        std::ofstream(folder + "/KELMPenControlLib.tlb", std::ios::trunc)
            << "KELM type library 1\nlibrary {11111111-2222-3333-4444-555555555555} 1.0 0 \"Other\" \"\"\n";
    }
    EXPECT_EQ(RegisterModuleAt(folder + "/libkelmpen.so"), SELFREG_E_TYPELIB);
}

TEST_F(KELMPenModule, AHostCreatesTheControlByProgIdAndTheModuleStaysWhileItLives) {
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kKELMPenCtrlProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KELMPenCtrl);
    ComPtr<IDispatch> control;
    // CLSCTX_INPROC_SERVER makes creation load the registered module into this process.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               control.ReleaseAndGetVoidAddressOf()),
              S_OK);
    Variant zoom;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(control->Invoke(dispid::Zoom, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &zoom, nullptr, nullptr), S_OK);
    EXPECT_EQ(zoom.vt, VT_R4);
    // A new control reports a zoom of 1.0 as a VT_R4.
    EXPECT_EQ(zoom.fltVal, 1.0f);
    ComPtr<IDispatch> other;
    // Takes a second reference, so two must be released before the module may unload.
    EXPECT_EQ(control.As(&other), S_OK);

    // RTLD_NOLOAD only returns a handle to a module that is already loaded, raising its count, and
    // the dlclose below gives that count back.
    void* module = ::dlopen(KELM_PEN_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // S_FALSE while references are alive, so CoFreeUnusedLibraries has to leave the module loaded.
    EXPECT_EQ(canUnload(), S_FALSE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsModuleLoaded(KELM_PEN_MODULE_PATH));
    other = nullptr;
    control = nullptr;
    // With both references gone, the module reports that it may unload.
    EXPECT_EQ(canUnload(), S_OK);
    ::dlclose(module);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsModuleLoaded(KELM_PEN_MODULE_PATH));
}

TEST_F(KELMPenModule, TheEnvironmentSwitchesUrlLoadingOffForAHostOfTheModule) {
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(CLSID_KELMPenCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               control.ReleaseAndGetVoidAddressOf()),
              S_OK);
    ComPtr<IOleObject> object;
    ASSERT_EQ(control.As(&object), S_OK);
    const RECT rect{0, 0, 120, 90};
    // In-place activation with no parent window, sized 120 × 90.
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, HWND{}, &rect), S_OK);

    const std::string path = m_dir + "/background.bmp";
    {
        // A 1 x 1 BMP, white.
        const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                     1,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0,   0,   0,  0, 0, 0, 0,  0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bmp, 1, sizeof bmp, file);
        std::fclose(file);
    }
    // Calls LoadImage with a single string argument and yields true only when the result is
    // VARIANT_TRUE.
    auto load = [&](const std::string& location) {
        Variant arg(location);
        Variant result;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        EXPECT_EQ(control->Invoke(dispid::LoadImage, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                  nullptr),
                  S_OK);
        return result.boolVal == VARIANT_TRUE;
    };
    EXPECT_TRUE(load(path));
    // A plain path loads, but the file URL of the same image is refused, because SetUpTestSuite
    // set KELM_URL_LOADING to 0.
    EXPECT_FALSE(load("file://" + path));
    control = nullptr;
    object = nullptr;
}

// The module's control lives on the host's platform: it sits in the host's
// window, takes ink from the host's collector registry, and its playback
// worker runs on the clock the host installed.
TEST_F(KELMPenModule, TheControlSharesTheHostsWindowsInkAndClock) {
    ASSERT_EQ(RunExport("DllRegisterServer"), S_OK);
    win::ManualClock clock(7000);
    win::Window hostWindow;
    ASSERT_TRUE(hostWindow.CreateTopLevel(200, 120, "host"));
    ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(CLSID_KELMPenCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               control.ReleaseAndGetVoidAddressOf()),
              S_OK);
    auto invoke = [&](DISPID id, WORD flags, std::vector<Variant> args = {}) {
        // DISPPARAMS lists arguments last-first, so they are reversed. A property put also needs
        // the named argument DISPID_PROPERTYPUT with a count of 1.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        const bool put = flags == DISPATCH_PROPERTYPUT;
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                          static_cast<UINT>(reversed.size()), put ? 1u : 0u};
        Variant result;
        EXPECT_EQ(control->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr), S_OK) << id;
        return result;
    };
    ComPtr<IOleObject> object;
    ASSERT_EQ(control.As(&object), S_OK);
    const RECT rect{0, 0, 200, 120};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, hostWindow.GetHandle(), &rect), S_OK);
    ComPtr<IOleInPlaceObject> inPlace;
    ASSERT_EQ(control.As(&inPlace), S_OK);
    HWND controlWindow{};
    ASSERT_EQ(inPlace->GetWindow(&controlWindow), S_OK);
    win::Window* child = win::Window::FromHandle(controlWindow);
    ASSERT_NE(child, nullptr);
    // The control's in-place window is a child of the host's window object.
    EXPECT_EQ(child->GetParent(), &hostWindow);

    invoke(dispid::SelectPen, DISPATCH_METHOD, {Variant(LONG{1})});
    invoke(dispid::PenColor, DISPATCH_PROPERTYPUT, {Variant(ULONG{0xFF000000})});
    std::vector<ink::InkSample> samples;
    // Nine samples: Down at i = 0, Up at i = 8 and Move in between, running from x = 30 to x = 30
    // + 17.5 × 8 = 170 along y = 60, one millisecond apart.
    for (int i = 0; i <= 8; ++i) {
        ink::InkSample sample;
        sample.cursorId = 1;
        sample.kind = i == 0 ? ink::InkSampleKind::Down : i == 8 ? ink::InkSampleKind::Up : ink::InkSampleKind::Move;
        sample.x = 30.0f + 17.5f * static_cast<float>(i);
        sample.y = 60.0f;
        sample.timeMs = static_cast<std::uint64_t>(i);
        samples.push_back(sample);
    }
    ASSERT_EQ(ink::ScriptedInkSource::FeedNow(controlWindow, samples), 0u);
    // The host's window shows the control's ink, once the collector's thread
    // has handed over the whole stroke.
    const std::string snapshot = m_dir + "/host.png";
    std::unique_ptr<gfx::Bitmap> picture;
    // Counts the opaque black pixels across all 200 columns of row y in the latest snapshot.
    auto blackIn = [&](int y) {
        int black = 0;
        for (int x = 0; x < 200; ++x) {
            gfx::ARGB argb = 0;
            picture->GetPixel(x, y, &argb);
            black += argb == 0xFF000000u ? 1 : 0;
        }
        return black;
    };
    // Pumps messages until a snapshot shows more than 20 black pixels on row 60; a drawn stroke
    // from x = 30 to 170 leaves far more than that.
    EXPECT_TRUE(win::PumpUntil([&] {
        if (!hostWindow.SaveSnapshotPng(snapshot)) return false;
        std::ifstream in(snapshot, std::ios::binary);
        const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        gfx::Status status{};
        picture = gfx::codec::DecodePng(png, 1u << 20, &status);
        return picture != nullptr && blackIn(60) > 20;
    }));
    ASSERT_NE(picture, nullptr);
    const Variant list = invoke(dispid::ListStrokeId, DISPATCH_METHOD);
    ASSERT_EQ(list.vt, VT_BSTR);
    EXPECT_TRUE(Utf8FromBstr(list.bstrVal).starts_with("1:"));
    // Row 20 holds no ink, so the black found on row 60 is the stroke and not something filling
    // the window.
    EXPECT_EQ(blackIn(20), 0);

    // Playback waits on the host's clock: its worker parks there.
    invoke(dispid::TrackPlay, DISPATCH_METHOD);
    // True once one thread is waiting on this manual clock, which shows that the playback worker
    // took the host's clock.
    EXPECT_TRUE(clock.WaitForSleepers(1));
    invoke(dispid::TrackStop, DISPATCH_METHOD);
    // Pumping between the stop and the releases, and again afterwards, lets queued window messages
    // run while the host window still exists.
    win::PumpMessages();
    inPlace = nullptr;
    object = nullptr;
    control = nullptr;
    win::PumpMessages();
}

TEST_F(KELMPenModule, AnUnregisteredControlCannotBeCreated) {
    CLSID clsid{};
    // This test registers nothing, so the ProgID lookup fails with CO_E_CLASSSTRING and creation
    // fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CLSIDFromProgID(kKELMPenCtrlProgId, &clsid), CO_E_CLASSSTRING);
    ComPtr<IDispatch> control;
    EXPECT_EQ(CoCreateInstance(CLSID_KELMPenCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               control.ReleaseAndGetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace kelm
