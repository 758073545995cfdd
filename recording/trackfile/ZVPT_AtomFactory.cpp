/*
 * Reads atoms from a byte stream one at a time and chooses the class of each. CreateAtomFromStream
 * reads the 8-byte header, resolves the size from the 32-bit field, the 64-bit field, or the rest
 * of the stream when the field is 0, checks it against bytesAvailable, has CreateAtom make the
 * atom, and moves the stream to the atom's end; most failures seek back to the atom's start.
 * CreateAtom maps known types to their Create functions, making containers only below the nesting
 * limit, and offers other types to the registered handlers; an atom nobody made becomes a
 * ZVPT_UnknownAtom. The context stack pushed by ContextScope and the stroke read form are shared
 * state, and on the default factory they are shared by every read.
 */
#include "recording/trackfile/ZVPT_AtomFactory.h"

#include <limits>

#include "recording/trackfile/ZVPT_ByteStream.h"
#include "recording/trackfile/ZVPT_DataAtom.h"
#include "recording/trackfile/ZVPT_DataHeaderAtom.h"
#include "recording/trackfile/ZVPT_FourCC.h"
#include "recording/trackfile/ZVPT_FtypAtom.h"
#include "recording/trackfile/ZVPT_ImageAtom.h"
#include "recording/trackfile/ZVPT_PenPropertiesAtom.h"
#include "recording/trackfile/ZVPT_Result.h"
#include "recording/trackfile/ZVPT_StrokeDataAtom.h"
#include "recording/trackfile/ZVPT_UnknownAtom.h"
#include "recording/trackfile/ZVPT_ZvpcAtom.h"

namespace kelm {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

}  // namespace

ZVPT_AtomFactory::ContextScope::ContextScope(ZVPT_AtomFactory& factory, std::uint32_t type)
    : m_factory(factory), m_entered(ZVPT_SUCCEEDED(factory.PushContext(type))) {}

ZVPT_AtomFactory::ContextScope::~ContextScope() {
    // Pops only its own push, so a failed push never removes the enclosing container's entry.
    if (m_entered) m_factory.PopContext();
}

// The handlers the list took in AddTypeHandler go with the factory.
ZVPT_AtomFactory::~ZVPT_AtomFactory() { m_typeHandlers.DeleteReferences(); }

void ZVPT_AtomFactory::ClearForReuse() {
    m_typeHandlers.DeleteReferences();
    m_contexts.SetItemCount(0);
    // Clearing also restores the default stroke read form, so a form set for one load does not
    // carry into the next test.
    m_strokeReadForm = ZVPT_StrokeReadForm::kEntries;
}

int ZVPT_AtomFactory::PushContext(std::uint32_t type) { return m_contexts.Append(type); }

void ZVPT_AtomFactory::PopContext() {
    // A pop on an empty stack does nothing.
    if (m_contexts.GetItemCount() > 0) m_contexts.SetItemCount(m_contexts.GetItemCount() - 1);
}

std::uint32_t ZVPT_AtomFactory::GetContext() const {
    std::uint64_t count = m_contexts.GetItemCount();
    return count == 0 ? 0 : m_contexts[count - 1];
}

int ZVPT_AtomFactory::AddTypeHandler(std::unique_ptr<TypeHandler> handler) {
    if (!handler) return ZVPT_ERROR_INVALID_PARAMETER;
    int result = m_typeHandlers.Add(handler.get());
    // Ownership passes to the list only once it stored the pointer; when Add fails, the unique_ptr
    // still deletes the handler.
    if (ZVPT_SUCCEEDED(result)) handler.release();
    return result;
}

int ZVPT_AtomFactory::CreateAtom(ZVPT_ByteStream& stream, std::uint32_t type, std::uint32_t size32,
                                 std::uint64_t size, std::unique_ptr<ZVPT_Atom>& out) {
    out.reset();
    // A container that deep could only hold children beyond the nesting limit.
    bool containerAllowed = GetContextDepth() + 1 < kZvptMaxAtomDepth;
    switch (type) {
        case ZVPT_ATOM_TYPE_FTYP:
            // A file type in the 64-bit form is refused as malformed, which fails the whole read
            // rather than giving an unknown atom.
            if (size32 == 1) return ZVPT_ERROR_INVALID_FORMAT;
            out = ZVPT_FtypAtom::Create(stream, size32, size);
            return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPC:
            if (containerAllowed) out = ZVPT_ZvpcAtom::Create(stream, size32, size, *this);
            return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPH:
            if (containerAllowed) out = ZVPT_DataHeaderAtom::Create(stream, size32, size, *this);
            return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPI: out = ZVPT_ImageAtom::Create(stream, size32, size); return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPK:
            out = ZVPT_StrokeDataAtom::Create(stream, size32, size, m_strokeReadForm);
            return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPM: out = ZVPT_MoveDataAtom::Create(stream, size32, size); return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPO: out = ZVPT_SetPenDataAtom::Create(stream, size32, size); return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPP: out = ZVPT_PenPropertiesAtom::Create(stream, size32, size); return ZVPT_SUCCESS;
        case ZVPT_ATOM_TYPE_ZVPZ: out = ZVPT_ZoomDataAtom::Create(stream, size32, size); return ZVPT_SUCCESS;
        default: break;
    }
    // Handlers are asked in list order; the first to return exactly ZVPT_SUCCESS keeps its atom,
    // and any atom from a handler returning another value is dropped.
    for (auto* item = m_typeHandlers.GetFirstItem(); item != nullptr; item = item->m_next) {
        if (item->m_value->CreateAtom(type, size32, size, stream, GetContext(), out) == ZVPT_SUCCESS) break;
        out.reset();
    }
    // Success even when no handler took the type; the caller then makes an unknown atom.
    return ZVPT_SUCCESS;
}

int ZVPT_AtomFactory::CreateAtomFromStream(ZVPT_ByteStream& stream, std::uint64_t& bytesAvailable,
                                           std::unique_ptr<ZVPT_Atom>& out) {
    out.reset();
    // With fewer than 8 bytes nothing is read, so the stream does not move.
    if (bytesAvailable < 8) return ZVPT_ERROR_EOS;
    std::uint64_t start = 0;
    int result = stream.Tell(start);
    if (ZVPT_FAILED(result)) return result;

    // Every check failure after the header read seeks back, so the caller can retry or stop at the
    // atom's start.
    auto fail = [&](int code) {
        stream.Seek(start);
        return code;
    };

    std::uint8_t header[8];
    result = stream.ReadFully(header, 8);
    if (ZVPT_FAILED(result)) return fail(result);
    const std::uint32_t size32 = ZVPT_BytesToUI32(header);
    const std::uint32_t type = ZVPT_BytesToUI32(header + 4);

    // The size the atom really has: the 32-bit field, the 64-bit field, or the
    // rest of the stream.
    std::uint64_t size = size32;
    std::uint64_t headerBytes = 8;
    if (size32 == 0) {
        std::uint64_t streamSize = 0;
        // When the stream's size is unknown or does not exceed the start, the size is 0 and the
        // check below refuses the atom.
        size = ZVPT_SUCCEEDED(stream.GetSize(streamSize)) && streamSize > start ? streamSize - start : 0;
    } else if (size32 == 1) {
        // The 64-bit form needs 16 header bytes before the size field can be trusted.
        if (bytesAvailable < 16) return fail(ZVPT_ERROR_INVALID_FORMAT);
        headerBytes = 16;
        std::uint64_t size64 = 0;
        stream.ReadUI64(size64);  // a failed read gives 0, refused below
        size = size64;
    }
    // With 100 bytes available, a size of 5 is below the 8-byte header and a size of 200 overruns;
    // both are refused. The last test keeps start + size from wrapping.
    if (size < headerBytes || size > bytesAvailable || size > kUnlimited - start) {
        return fail(ZVPT_ERROR_INVALID_FORMAT);
    }

    result = CreateAtom(stream, type, size32, size, out);
    if (ZVPT_FAILED(result)) {
        out.reset();
        return fail(result);
    }
    if (!out) {
        // Whatever the constructor read, the unknown atom gets the stream placed just after its
        // header.
        result = stream.Seek(start + headerBytes);
        if (ZVPT_FAILED(result)) return fail(result);
        out = std::make_unique<ZVPT_UnknownAtom>(type, size32, size, &stream);
    }
    // A constructor may choose the 32-bit form; the 64-bit form read from the file is kept so the
    // atom is written back in the same layout.
    if (size32 == 1 && out->GetSize32() != 1) out->SetSize64Form(size);

    // The stream is put at the atom's end however far the constructor read, so the next header is
    // read from the right place.
    result = stream.Seek(start + size);
    if (ZVPT_FAILED(result)) {
        out.reset();
        return result;
    }
    // Only a successful read consumes its bytes from the caller's budget.
    bytesAvailable -= size;
    return ZVPT_SUCCESS;
}

int ZVPT_AtomFactory::CreateAtomFromStreamEnd(ZVPT_ByteStream& stream, std::unique_ptr<ZVPT_Atom>& out) {
    // Without a known, nonzero stream size, or with the position past it, the read is limited only
    // by the atom's own checks.
    std::uint64_t bytesAvailable = kUnlimited;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (ZVPT_SUCCEEDED(stream.GetSize(size)) && ZVPT_SUCCEEDED(stream.Tell(position)) && size != 0 &&
        position <= size) {
        bytesAvailable = size - position;
    }
    // The default factory is used even when called through another factory's name, so its handlers
    // and context apply.
    return ZVPT_DefaultAtomFactory::Get().CreateAtomFromStream(stream, bytesAvailable, out);
}

ZVPT_DefaultAtomFactory& ZVPT_DefaultAtomFactory::Get() {
    // A function-local static: created on first use and shared by every caller afterwards.
    static ZVPT_DefaultAtomFactory factory;
    return factory;
}

void ZVPT_DefaultAtomFactory::ResetForTesting() { Get().ClearForReuse(); }

}  // namespace kelm
