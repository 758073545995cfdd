#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pens/FindEncoderClsid.h"
#include "platform/com/SafeArray.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/net/DownloadSettings.h"
#include "tests/control/ControlHost.h"
#include "tests/platform/net/LoopbackHttpServer.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;
using net::test::LoopbackHttpServer;

std::vector<std::uint8_t> PngBytes(int width, int height) {
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, 0xFF0080FF);
        }
    }
    gfx::Clsid png;
    EXPECT_GE(FindEncoderClsid("image/png", &png), 0);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(gfx::SaveImageToBytes(*bitmap, png, nullptr, &bytes), gfx::Status::Ok);
    return bytes;
}

Variant ByteArray(const std::vector<std::uint8_t>& bytes, VARTYPE elementType = VT_UI1) {
    Variant v;
    v.vt = VT_ARRAY | elementType;
    v.parray = SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    if (elementType == VT_UI1 && !bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    SafeArrayUnaccessData(v.parray);
    return v;
}

std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool LoadImage(ControlHost& host, const std::string& location) {
    return host.Call(id::LoadImage, {Variant(location)}).boolVal == VARIANT_TRUE;
}

TEST(CKELMPenCtrlImages, LoadPictureAndDrawImageTakeOnlyAnArrayOfBytes) {
    ControlHost host;
    host.Activate();
    const std::vector<std::uint8_t> png = PngBytes(8, 6);
    Variant strings = ByteArray({}, VT_BSTR);
    Variant longs = ByteArray({}, VT_I4);
    const std::vector<Variant> wrong = {Variant(), Variant("not an array"), Variant(LONG{3}), strings, longs,
                                        ByteArray({1, 2, 3, 4})};
    for (const Variant& data : wrong) {
        EXPECT_EQ(host.Call(id::LoadPicture, {data}).boolVal, VARIANT_FALSE);
        EXPECT_EQ(host.Call(id::DrawImage, {data, Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{0}),
                                            Variant(LONG{0}), Variant(LONG{8}), Variant(LONG{6})})
                      .boolVal,
                  VARIANT_FALSE);
    }
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_FALSE);

    // A PNG drawn onto the canvas is recorded: the control kept its own copy of the bytes.
    Variant good = ByteArray(png);
    EXPECT_EQ(host.Call(id::DrawImage, {good, Variant(LONG{10}), Variant(LONG{10}), Variant(LONG{0}),
                                        Variant(LONG{0}), Variant(LONG{8}), Variant(LONG{6})})
                  .boolVal,
              VARIANT_TRUE);
    VariantClear(&good);
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
    host.Call(id::Undo);
    host.Call(id::Redo);
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
}

TEST(CKELMPenCtrlImages, LoadImageRefusesWhatIsMissingTooLargeOrNoImage) {
    ControlHost host;
    host.Activate();
    const std::string notAnImage = WriteFile("control-not-an-image.png", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(LoadImage(host, ""));
    EXPECT_FALSE(LoadImage(host, "/nonexistent/picture.png"));
    EXPECT_FALSE(LoadImage(host, notAnImage));
    EXPECT_FALSE(LoadImage(host, "file://" + notAnImage));
    EXPECT_FALSE(LoadImage(host, "ftp://127.0.0.1/picture.png"));
    std::remove(notAnImage.c_str());
}

TEST(CKELMPenCtrlImages, LoadImageFromALoopbackServerIsBounded) {
    ControlHost host;
    host.Activate();
    net::DownloadSettings settings;
    settings.transferTimeoutMs = 300;
    settings.maxBytes = 4096;
    net::SetDownloadSettings(settings);
    const std::vector<std::uint8_t> png = PngBytes(4, 4);
    LoopbackHttpServer server([&](LoopbackHttpServer::Exchange& exchange) {
        const std::string& path = exchange.Path();
        if (path == "/image.png") {
            exchange.Respond(200, std::string(png.begin(), png.end()));
        } else if (path == "/text") {
            exchange.Respond(200, "no image here");
        } else if (path == "/loop") {
            exchange.Respond(302, "", "Location: /loop\r\n");
        } else if (path == "/slow") {
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
            exchange.WaitForClose(std::chrono::seconds(5));
        } else if (path == "/huge") {
            exchange.Respond(200, std::string(8192, 'x'));
        } else {
            exchange.Respond(404, "missing");
        }
    });
    for (const char* path : {"/missing.png", "/text", "/loop", "/slow", "/huge"}) {
        EXPECT_FALSE(LoadImage(host, server.Url(path))) << path;
    }
    EXPECT_EQ(server.Requests().front().userAgent, "HttpClient");

    // A host that switches URL loading off gets nothing fetched.
    settings.urlLoadingEnabled = false;
    net::SetDownloadSettings(settings);
    const std::size_t asked = server.Requests().size();
    EXPECT_FALSE(LoadImage(host, server.Url("/image.png")));
    EXPECT_EQ(server.Requests().size(), asked);
    net::ResetDownloadSettings();
}

TEST(CKELMPenCtrlImages, SavePictureRefusesAnUnknownTypeAndLeavesTheVariant) {
    ControlHost host;
    host.Activate();
    Variant out(LONG{77});
    Variant byRef;
    byRef.vt = VT_VARIANT | VT_BYREF;
    byRef.pvarVal = &out;
    for (SHORT type : {SHORT{0}, SHORT{4}, SHORT{-1}}) {
        EXPECT_EQ(host.Call(id::SavePicture, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}),
                                              Variant(LONG{10}), Variant(type), Variant(LONG{0}), byRef})
                      .boolVal,
                  VARIANT_FALSE);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, 77);
    }
    byRef.vt = VT_EMPTY;
    EXPECT_EQ(host.Call(id::SaveImage, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}), Variant(LONG{10}),
                                        Variant(SHORT{4}), Variant(LONG{0}), Variant("/tmp/never.png")})
                  .boolVal,
              VARIANT_FALSE);
}

}  // namespace
}  // namespace kelm
