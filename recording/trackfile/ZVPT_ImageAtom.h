#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Types.h"
#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_DataBuffer.h"

namespace kelm {

// 'zvpi' (full, version 1): n (UI64), n image bytes (a JPEG at quality 50), then
// the image's source text filling the rest of the atom.
class ZVPT_ImageAtom final : public ZVPT_Atom {
public:
    static constexpr int kJpegQuality = 50;
    // The most image bytes an atom holds; a background image is far smaller.
    static constexpr std::uint64_t kMaxImageBytes = std::uint64_t{64} << 20;
    // The limit in force: kMaxImageBytes unless a test set a lower one, so
    // that a picture that passes it need not be huge (0 restores the default).
    static std::uint64_t GetMaxImageBytes();
    static void SetMaxImageBytesForTesting(std::uint64_t n);

    // No image bytes and an empty text.
    ZVPT_ImageAtom();
    // From the stream standing after the header; null when the atom cannot hold
    // its version and flags, its version is not 1, or it holds more than
    // GetMaxImageBytes() image bytes. Fields beyond a short atom's end read as 0.
    static std::unique_ptr<ZVPT_ImageAtom> Create(ZVPT_ByteStream& stream, std::uint32_t size32, std::uint64_t size);

    int WriteFields(ZVPT_ByteStream& stream) override;
    std::uint64_t GetFieldsSize() override;
    // ZVPT_ERROR_OUT_OF_RANGE, reading no image bytes, for more than GetMaxImageBytes().
    int ReadFields(std::uint64_t& bytesLeft, ZVPT_ByteStream& stream);

    // Copies n bytes in; a buffer that cannot take them, or more than
    // GetMaxImageBytes(), is left as it was.
    int SetData(const std::uint8_t* bytes, std::uint64_t n);
    const ZVPT_DataBuffer& GetData() const { return m_data; }
    const std::u16string& GetText() const { return m_text; }
    void SetText(std::u16string text);

    // Replaces the bytes by the image encoded as JPEG at quality 50. No image, or
    // an image that cannot be encoded, changes nothing; the status tells which.
    gfx::Status EncodeImage(const gfx::Image* image);
    // A new image decoded from the bytes under the graphics layer's pixel limit;
    // null when there are no bytes or they cannot be decoded (reason in *status).
    std::unique_ptr<gfx::Image> DecodeImage(gfx::Status* status = nullptr) const;

private:
    explicit ZVPT_ImageAtom(const ZVPT_ReadHeader& header);

    ZVPT_DataBuffer m_data;
    std::u16string m_text;
};

}  // namespace kelm
