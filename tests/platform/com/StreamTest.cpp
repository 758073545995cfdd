/*
 * Tests the memory-block IStream from CreateStreamOnHGlobal together with GetHGlobalFromStream and
 * the Global memory calls. It also tests the free-threaded marshaler aggregated into an outer
 * object, and GUID text conversion. Agile shows an outer object handing out the marshaler's
 * IMarshal through FindInterface while keeping reference counts balanced. Count reads the current
 * reference count through an AddRef and Release pair.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/ComObject.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/com/Stream.h"

namespace kelm::com {
namespace {

TEST(Stream, ReadWriteSeekStatAndSize) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ULONG n = 0;
    EXPECT_EQ(stream->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    ULONGLONG position = 99;
    // Seeking -5 from the end of 11 bytes lands at 6, where "world" starts.
    EXPECT_EQ(stream->Seek(-5, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 6u);
    char buffer[16] = {};
    // Asking for 16 bytes returns the 5 that are left, with S_OK. At the end, a read returns 0
    // bytes and is still S_OK.
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &n), S_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buffer, n), "world");
    EXPECT_EQ(stream->Read(buffer, 4, &n), S_OK);
    EXPECT_EQ(n, 0u);
    // A seek before the start, and an origin that is none of SET, CUR or END, both fail with
    // STG_E_INVALIDFUNCTION.
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);

    // Writing past the end fills the gap with zeros through SetSize's rule.
    EXPECT_EQ(stream->Seek(20, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Write("!", 1, nullptr), S_OK);
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // One byte written at offset 20 gives size 21, with bytes 11 to 19 as the zero gap.
    EXPECT_EQ(stat.cbSize, 21u);
    EXPECT_EQ(stream->SetSize(5), S_OK);
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize, 5u);
    // Shrinking to 5 keeps "hello"; growing back to 8 adds three zero bytes rather than bringing
    // back the old text.
    EXPECT_EQ(stream->SetSize(8), S_OK);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(stream->Read(buffer, 8, &n), S_OK);
    EXPECT_EQ(std::memcmp(buffer, "hello\0\0\0", 8), 0);
}

TEST(Stream, TheBlockMayHoldMoreThanTheStreamWrote) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    // 100 writes of 3 bytes give a stream size of 300, while the block itself may be larger.
    for (int i = 0; i < 100; ++i) stream->Write("abc", 3, nullptr);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &block), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize, 300u);
    EXPECT_GE(GlobalSize(block), 300u);
    // While the block is locked it cannot move, so the stream's later growth must fail with
    // STG_E_MEDIUMFULL.
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::string(bytes + 297, 3), "abc");
    // A locked block cannot grow.
    EXPECT_EQ(stream->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
    // Writing the block's whole size from the end always needs more room than the block has.
    std::string big(GlobalSize(block), 'x');
    EXPECT_EQ(stream->Write(big.data(), static_cast<ULONG>(big.size()), nullptr), STG_E_MEDIUMFULL);
    // GlobalUnlock returns FALSE once the lock count reaches zero, as it does after the single
    // lock taken here.
    EXPECT_EQ(GlobalUnlock(block), FALSE);
}

TEST(Stream, AStreamOverACallersBlockLeavesItAlone) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "data", 4);
    GlobalUnlock(block);
    {
        ComPtr<IStream> stream;
        // With delete-on-release FALSE the block stays the caller's: after the stream is gone its
        // size is still 4, and GlobalFree succeeds by returning null.
        ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, stream.ReleaseAndGetAddressOf()), S_OK);
        char buffer[4];
        ULONG n = 0;
        stream->Read(buffer, 4, &n);
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(std::string(buffer, 4), "data");
    }
    EXPECT_EQ(GlobalSize(block), 4u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// An object that aggregates the marshaler, as an ink event sink does.
class Agile final : public ComObject<IStream> {
public:
    // Passing this object's IUnknown as the outer aggregates the marshaler; m_marshaler holds its
    // inner IUnknown.
    Agile() { CoCreateFreeThreadedMarshaler(GetUnknown(), m_marshaler.ReleaseAndGetAddressOf()); }
    HRESULT Read(void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Seek(LONGLONG, DWORD, ULONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT SetSize(ULONGLONG) noexcept override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
    // The AddRef and Release pair leaves the count unchanged and returns it.
    ULONG Count() {
        AddRef();
        return Release();
    }

protected:
    void* FindInterface(REFIID iid) noexcept override {
        // IMarshal is answered only when the marshaler was created; otherwise the base lookup
        // decides.
        if (iid == IID_IMarshal && m_marshaler) {
            void* marshal = nullptr;
            // The inner object adds a reference on this object; FindInterface's
            // caller adds its own, so give this one back.
            if (SUCCEEDED(m_marshaler->QueryInterface(iid, &marshal))) {
                static_cast<IUnknown*>(marshal)->Release();
                return marshal;
            }
        }
        return ComObject::FindInterface(iid);
    }

private:
    ComPtr<IUnknown> m_marshaler;
};

TEST(FreeThreadedMarshaler, AnswersIMarshalForItsOuterObject) {
    ComPtr<Agile> agile = MakeCom<Agile>();
    const ULONG before = agile->Count();
    ComPtr<IMarshal> marshal;
    // Asking for IMarshal must add exactly one reference, on the outer object.
    ASSERT_EQ(agile->QueryInterface(IID_IMarshal, marshal.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(agile->Count(), before + 1);
    // Its IUnknown is the outer object's.
    ComPtr<IUnknown> identity;
    // The aggregated marshaler passes IUnknown queries to the outer object, so both identities are
    // the same.
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, identity.ReleaseAndGetVoidAddressOf()), S_OK);
    EXPECT_EQ(identity.Get(), agile->GetUnknown());
    marshal.Reset();
    identity.Reset();
    EXPECT_EQ(agile->Count(), before);

    IUnknown* inner = nullptr;
    // With no outer object, creation is refused with E_INVALIDARG.
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &inner), E_INVALIDARG);
}

TEST(Guid, TextFormRoundTrips) {
    constexpr GUID g = MakeGuid("{7dd95801-9882-11cf-9fa9-00aa006c42c4}");
    // The text form is upper case in braces, whatever case was given.
    EXPECT_EQ(GuidToString(g), "{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
    EXPECT_EQ(ParseGuid(GuidToString(g)), g);
    EXPECT_EQ(g.Data1, 0x7DD95801u);
    EXPECT_EQ(g.Data4[7], 0xC4);
    // Refused, in order: no braces, one digit short, a wrong separator, a non-hex digit, and empty
    // text.
    for (const char* bad : {"7DD95801-9882-11CF-9FA9-00AA006C42C4", "{7DD95801-9882-11CF-9FA9-00AA006C42C}",
                            "{7DD95801-9882-11CF-9FA9+00AA006C42C4}", "{7DD9580G-9882-11CF-9FA9-00AA006C42C4}", ""}) {
        EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace kelm::com
