/*
 * Checks the image paths into and out of the control. LoadPicture and DrawImage take a byte
 * SAFEARRAY. LoadImage takes a path, a file URL or an HTTP URL bounded by the download settings.
 * SavePicture and SaveImage export. Helpers build PNGs in memory, wrap them in VT_ARRAY Variants
 * or write them to the temp directory, and read the view's centre back through SavePicture, so
 * every check goes through the control's automation methods. The tests check that each refused
 * input leaves three things as they were: the background, the undo history and the caller's out
 * variant.
 */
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
#include "platform/ink/ScriptedInkSource.h"
#include "platform/win/ManualClock.h"
#include "tests/control/ControlHost.h"
#include "tests/platform/gfx/HostileImages.h"
#include "tests/platform/net/LoopbackHttpServer.h"

namespace kelm {
namespace {

using namespace testing;
namespace id = dispid;
using net::test::LoopbackHttpServer;

// The EXPECTs record a failure but still return, so a failed encode gives an empty vector that the
// calling test then meets as a refused image.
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

// elementType lets tests build arrays of wrong element types; bytes are copied only for VT_UI1, so
// other types get an array of bytes.size() elements with no data written. The Variant owns the
// array until VariantClear.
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
    // The stream is a temporary closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool LoadImage(ControlHost& host, const std::string& location) {
    // Only VARIANT_TRUE counts as loaded; any other value, VARIANT_FALSE included, is a refusal.
    return host.Call(id::LoadImage, {Variant(location)}).boolVal == VARIANT_TRUE;
}

// The colour at the centre of the view as SavePicture shows it with the background image.
gfx::ARGB CentreOfPicture(ControlHost& host) {
    const std::vector<std::uint8_t> png = SavePicture(host, 1, 0x01);
    std::unique_ptr<gfx::Image> image = gfx::LoadImageFromBytes(png);
    // After the failure is recorded a 0 is returned, so the caller's colour check fails too
    // instead of the test crashing.
    if (image == nullptr) {
        ADD_FAILURE() << "no picture";
        return 0;
    }
    gfx::ARGB argb = 0;
    image->GetPixel(image->GetWidth() / 2, image->GetHeight() / 2, &argb);
    return argb;
}

// Unlike PngBytes it checks nothing, and it defaults to a 64 by 48 picture.
std::vector<std::uint8_t> SolidPng(gfx::ARGB argb, int width = 64, int height = 48) {
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::Bitmap::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, argb);
    }
    gfx::Clsid png;
    FindEncoderClsid("image/png", &png);
    std::vector<std::uint8_t> bytes;
    gfx::SaveImageToBytes(*bitmap, png, nullptr, &bytes);
    return bytes;
}

TEST(CKELMPenCtrlImages, LoadPictureAndDrawImageTakeOnlyAnArrayOfBytes) {
    ControlHost host;
    host.Activate();
    const std::vector<std::uint8_t> png = PngBytes(8, 6);
    // Arrays of strings and of longs have the right shape but the wrong element type; the last
    // wrong entry has the right type but is no image.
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
    // None of the refused calls recorded anything, so there is still nothing to undo.
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_FALSE);

    // A PNG drawn onto the canvas is recorded: the control kept its own copy of the bytes.
    Variant good = ByteArray(png);
    EXPECT_EQ(host.Call(id::DrawImage, {good, Variant(LONG{10}), Variant(LONG{10}), Variant(LONG{0}),
                                        Variant(LONG{0}), Variant(LONG{8}), Variant(LONG{6})})
                  .boolVal,
              VARIANT_TRUE);
    // The caller's array is freed before undo and redo, so these can only rely on the bytes the
    // control kept.
    VariantClear(&good);
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
    host.Call(id::Undo);
    host.Call(id::Redo);
    EXPECT_EQ(host.Call(id::CanUndo).boolVal, VARIANT_TRUE);
}

TEST(CKELMPenCtrlImages, LoadImageTakesAPathOrAFileUrlAndKeepsTheBackgroundOnAFailure) {
    ControlHost host;
    host.Activate(200, 150);
    // The images are twice the view's size, so the centre pixel comes from inside the picture
    // either way.
    const std::string red = WriteFile("control-red.png", SolidPng(0xFFFF0000, 400, 300));
    const std::string blue = WriteFile("control-blue.png", SolidPng(0xFF0000FF, 400, 300));
    // broken starts like a PNG but carries no valid data, so it fails in decoding, not in
    // recognition.
    const std::string broken = WriteFile("control-broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_TRUE(LoadImage(host, red));
    EXPECT_EQ(CentreOfPicture(host), 0xFFFF0000u);
    EXPECT_TRUE(LoadImage(host, "file://" + blue));
    EXPECT_EQ(CentreOfPicture(host), 0xFF0000FFu);
    // An image that does not decode changes nothing.
    EXPECT_FALSE(LoadImage(host, broken));
    EXPECT_FALSE(host.Call(id::LoadPicture, {ByteArray({0x89, 'P', 'N', 'G', 1, 2, 3})}).boolVal);
    EXPECT_EQ(CentreOfPicture(host), 0xFF0000FFu);
    for (const std::string& path : {red, blue, broken}) std::remove(path.c_str());
}

TEST(CKELMPenCtrlImages, SavePictureGivesAnImageThatLoadPictureTakesBack) {
    ControlHost host;
    host.Activate(200, 150);
    host.Call(id::LoadPicture, {ByteArray(SolidPng(0xFF00C000, 200, 150))});
    const std::vector<std::uint8_t> png = SavePicture(host, 1, 0x01);
    ASSERT_FALSE(png.empty());
    std::unique_ptr<gfx::Image> image = gfx::LoadImageFromBytes(png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 150);
    // The array holds the bytes written, no more: it decodes, and its last byte ends the PNG.
    EXPECT_EQ(std::vector<std::uint8_t>(png.end() - 8, png.end()),
              (std::vector<std::uint8_t>{'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

    // Loading navy first shows that loading the saved bytes really restores green and does not
    // just keep the old background.
    host.Call(id::LoadPicture, {ByteArray(SolidPng(0xFF000080, 200, 150))});
    EXPECT_EQ(CentreOfPicture(host), 0xFF000080u);
    EXPECT_EQ(host.Call(id::LoadPicture, {ByteArray(png)}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CentreOfPicture(host), 0xFF00C000u);

    // Types 2 and 3 are only checked to give decodable images, not a particular format.
    for (SHORT type : {SHORT{2}, SHORT{3}}) {
        const std::vector<std::uint8_t> other = SavePicture(host, type, 0x01);
        EXPECT_NE(gfx::LoadImageFromBytes(other), nullptr) << type;
    }
    // A transparent export of a view without ink or background image is transparent.
    const std::vector<std::uint8_t> clear = SavePicture(host, 1, 0x02);
    std::unique_ptr<gfx::Image> transparent = gfx::LoadImageFromBytes(clear);
    ASSERT_NE(transparent, nullptr);
    // corner starts at 1 so a GetPixel that writes nothing fails; the top byte of ARGB is the
    // alpha.
    gfx::ARGB corner = 1;
    transparent->GetPixel(3, 3, &corner);
    EXPECT_EQ(corner >> 24, 0u);
}

TEST(CKELMPenCtrlImages, PlaybackModeRefusesNewImagesButExportsStill) {
    win::ManualClock clock(5000);
    ControlHost host;
    host.Activate(200, 150);
    // The fill gives the export some ink to include.
    host.Call(id::FillColor, {Variant(LONG{10}), Variant(LONG{10}), Variant(ULONG{0xFF0000FF})});
    // Writing mode 3 is set directly here, without a recorded track.
    host.Put(id::WritingMode, Variant(SHORT{3}));
    ASSERT_EQ(AsLong(host.Get(id::WritingMode)), 3);
    EXPECT_EQ(host.Call(id::LoadPicture, {ByteArray(SolidPng(0xFF00C000))}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(host.Call(id::DrawImage, {ByteArray(SolidPng(0xFF00C000)), Variant(LONG{0}), Variant(LONG{0}),
                                        Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{8}), Variant(LONG{8})})
                  .boolVal,
              VARIANT_FALSE);
    EXPECT_FALSE(SavePicture(host, 1, 0).empty());
    // Playback is stopped and its messages pumped before the host is torn down.
    host.Call(id::TrackStop);
    win::PumpMessages();
}

// JPEGs that would cost far more than their picture are refused by every
// method that decodes, and the drawing stays as it was: a progressive JPEG
// that repeats a scan far past what any encoder writes, and arithmetic-coded
// JPEGs in the layouts of hostile files, every coefficient large and the data
// cut short. The same picture with the scans its encoder wrote, or the same
// layout Huffman-coded, is taken.
TEST(CKELMPenCtrlImages, CostlyJpegsAreRefusedAndTheDrawingStays) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> refused, taken;
    };
    std::vector<Case> cases = {
        {"scan flood", gfx::test::MakeJpegScanFlood(64, 64, false, 1000),
         gfx::test::MakeJpegScanFlood(64, 64, false, 0)}};
    // Each costly layout gives a refused JPEG cut to 100 scan bytes, arithmetic-coded, and a taken
    // one from the same spec with Huffman coding, value 1000 and scanBytes 0.
    for (gfx::test::CoefficientJpegLayout layout : gfx::test::CostlyCoefficientLayouts(64)) {
        layout.spec.scanBytes = 100;
        Case c{layout.name, gfx::test::MakeCoefficientJpeg(layout.spec), {}};
        layout.spec.arithmetic = false;
        layout.spec.value = 1000;
        layout.spec.scanBytes = 0;
        c.taken = gfx::test::MakeCoefficientJpeg(layout.spec);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlHost host;
        host.Activate(200, 150);
        // A green background and one stroke make a drawing whose exported bytes must match exactly
        // after the refusals.
        ASSERT_EQ(host.Call(id::LoadPicture, {ByteArray(SolidPng(0xFF00C000, 200, 150))}).boolVal, VARIANT_TRUE);
        DrawLine(host, 20, 30, 180, 120);
        const std::vector<std::uint8_t> before = SavePicture(host, 1, 0x01);
        ASSERT_FALSE(before.empty());

        const std::string path = WriteFile("control-costly.jpg", c.refused);
        // All three decoding paths, by file, by array and by DrawImage, refuse the same costly
        // bytes.
        EXPECT_FALSE(LoadImage(host, path));
        EXPECT_EQ(host.Call(id::LoadPicture, {ByteArray(c.refused)}).boolVal, VARIANT_FALSE);
        EXPECT_EQ(host.Call(id::DrawImage, {ByteArray(c.refused), Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{0}),
                                            Variant(LONG{0}), Variant(LONG{64}), Variant(LONG{64})})
                      .boolVal,
                  VARIANT_FALSE);
        EXPECT_EQ(SavePicture(host, 1, 0x01), before);
        // Nothing was recorded: the last action is still the stroke.
        host.Call(id::Undo);
        EXPECT_EQ(AsText(host.Call(id::ListStrokeId)), "0:");
        host.Call(id::Redo);
        EXPECT_EQ(SavePicture(host, 1, 0x01), before);

        // The taken variant decodes, so the refusals above come from the cost, not from the
        // layout.
        EXPECT_EQ(host.Call(id::LoadPicture, {ByteArray(c.taken)}).boolVal, VARIANT_TRUE);
        std::remove(path.c_str());
    }
}

TEST(CKELMPenCtrlImages, SaveFileAndOpenFileRoundTripThroughAutomation) {
    ControlHost host;
    host.Activate(300, 200);
    host.Call(id::SelectPen, {Variant(LONG{1})});
    host.Put(id::PenColor, Variant(ULONG{0xFF203040}));
    DrawLine(host, 40, 60, 200, 60);
    DrawLine(host, 40, 120, 200, 140);
    const std::string strokes = AsText(host.Call(id::ListStrokeId));
    // The count before the colon is 2, one per drawn line.
    ASSERT_EQ(strokes.substr(0, 2), "2:");
    const std::string track = AsText(host.Call(id::GetStrokeTrack, {Variant(LONG{-1}), Variant(LONG{2})}));
    const std::string path = ::testing::TempDir() + "control-round-trip.zvpt";
    EXPECT_EQ(host.Call(id::SaveFile, {Variant(path)}).boolVal, VARIANT_TRUE);
    host.Call(id::Clear);
    EXPECT_EQ(AsText(host.Call(id::ListStrokeId)), "0:");

    ControlHost other;
    other.Activate(300, 200);
    // A second host opens the file, so the strokes come from the file, not from the first
    // control's memory.
    EXPECT_EQ(other.Call(id::OpenFile, {Variant(path)}).boolVal, VARIANT_TRUE);
    const std::string reopened = AsText(other.Call(id::ListStrokeId));
    EXPECT_EQ(reopened.substr(0, 2), "2:");
    // A missing file is refused and the strokes just opened are kept.
    EXPECT_EQ(other.Call(id::OpenFile, {Variant(path + ".missing")}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(AsText(other.Call(id::ListStrokeId)), reopened);
    std::remove(path.c_str());
}

TEST(CKELMPenCtrlImages, LoadImageRefusesWhatIsMissingTooLargeOrNoImage) {
    ControlHost host;
    host.Activate();
    const std::string notAnImage = WriteFile("control-not-an-image.png", {'h', 'e', 'l', 'l', 'o'});
    // An empty location, a missing path, a file that is no image reached by path or by file URL,
    // and an FTP URL are all refused.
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
    // The timeout and size limit are small so that the slow and huge responses below fail quickly;
    // the settings are process-wide and reset at the end.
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
            // Only 2 of the promised 100 bytes are sent and the connection is held open, so only
            // the transfer timeout can end this request.
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
            exchange.WaitForClose(std::chrono::seconds(5));
        } else if (path == "/huge") {
            // 8192 bytes is twice the 4096 byte limit.
            exchange.Respond(200, std::string(8192, 'x'));
        } else {
            exchange.Respond(404, "missing");
        }
    });
    EXPECT_TRUE(LoadImage(host, server.Url("/image.png")));
    for (const char* path : {"/missing.png", "/text", "/loop", "/slow", "/huge"}) {
        EXPECT_FALSE(LoadImage(host, server.Url(path))) << path;
    }
    // The first request is the one for /image.png.
    EXPECT_EQ(server.Requests().front().userAgent, "HttpClient");

    // A host that switches URL loading off gets nothing fetched.
    settings.urlLoadingEnabled = false;
    net::SetDownloadSettings(settings);
    const std::size_t asked = server.Requests().size();
    EXPECT_FALSE(LoadImage(host, server.Url("/image.png")));
    // The server's request count is unchanged, so disabling URL loading stops the fetch before any
    // connection.
    EXPECT_EQ(server.Requests().size(), asked);
    // The reset is reached even when an EXPECT above failed, because EXPECTs do not return.
    net::ResetDownloadSettings();
}

TEST(CKELMPenCtrlImages, SavePictureRefusesAnUnknownTypeAndLeavesTheVariant) {
    ControlHost host;
    host.Activate();
    Variant out(LONG{77});
    Variant byRef;
    // byRef points at out, so any write by SavePicture would show in out.
    byRef.vt = VT_VARIANT | VT_BYREF;
    byRef.pvarVal = &out;
    // Types 0, 4 and -1 are all refused, and out keeps its VT_I4 value 77 each time.
    for (SHORT type : {SHORT{0}, SHORT{4}, SHORT{-1}}) {
        EXPECT_EQ(host.Call(id::SavePicture, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}),
                                              Variant(LONG{10}), Variant(type), Variant(LONG{0}), byRef})
                      .boolVal,
                  VARIANT_FALSE);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, 77);
    }
    byRef.vt = VT_EMPTY;
    // SaveImage refuses the same unknown type 4 for a file path.
    EXPECT_EQ(host.Call(id::SaveImage, {Variant(LONG{0}), Variant(LONG{0}), Variant(LONG{10}), Variant(LONG{10}),
                                        Variant(SHORT{4}), Variant(LONG{0}), Variant("/tmp/never.png")})
                  .boolVal,
              VARIANT_FALSE);
}

}  // namespace
}  // namespace kelm
