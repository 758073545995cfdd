#pragma once

#include <cstdint>
#include <memory>

#include "recording/trackfile/ZVPT_Array.h"
#include "recording/trackfile/ZVPT_Atom.h"
#include "recording/trackfile/ZVPT_List.h"

namespace kelm {

class ZVPT_ByteStream;
enum class ZVPT_StrokeReadForm : std::uint8_t;

// Reads atoms: one header at a time, checked against the bytes available and the
// stream, handed to the constructor of its kind, the stream left at the atom's end.
class ZVPT_AtomFactory {
public:
    // Makes atoms of types the factory does not know.
    class TypeHandler {
    public:
        virtual ~TypeHandler() = default;
        // 0 when it handled the type (out may still be null); the stream stands
        // after the atom's header, whose resolved size is size.
        virtual int CreateAtom(std::uint32_t type, std::uint32_t size32, std::uint64_t size, ZVPT_ByteStream& stream,
                               std::uint32_t context, std::unique_ptr<ZVPT_Atom>& out) = 0;
    };

    // Pushes a container type for its lifetime; a push that fails is not popped.
    class ContextScope {
    public:
        ContextScope(ZVPT_AtomFactory& factory, std::uint32_t type);
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;
        bool IsEntered() const { return m_entered; }

    private:
        ZVPT_AtomFactory& m_factory;
        bool m_entered;
    };

    ZVPT_AtomFactory() = default;
    ZVPT_AtomFactory(const ZVPT_AtomFactory&) = delete;
    ZVPT_AtomFactory& operator=(const ZVPT_AtomFactory&) = delete;
    virtual ~ZVPT_AtomFactory();

    // Makes the atom of a known kind from the stream, which stands after the
    // header (after size64 in the 64-bit form). out stays null for a type it does
    // not know or a record it cannot interpret; the caller then keeps an unknown atom.
    virtual int CreateAtom(ZVPT_ByteStream& stream, std::uint32_t type, std::uint32_t size32, std::uint64_t size,
                           std::unique_ptr<ZVPT_Atom>& out);

    // Reads one atom no further than bytesAvailable; on success bytesAvailable is
    // reduced by its size and the stream stands at its end. A size below the header,
    // beyond the bytes available or whose end does not fit gives
    // ZVPT_ERROR_INVALID_FORMAT, fewer than 8 bytes ZVPT_ERROR_EOS.
    int CreateAtomFromStream(ZVPT_ByteStream& stream, std::uint64_t& bytesAvailable, std::unique_ptr<ZVPT_Atom>& out);
    // The same on the default factory, limited by the stream's size when known.
    static int CreateAtomFromStreamEnd(ZVPT_ByteStream& stream, std::unique_ptr<ZVPT_Atom>& out);

    int PushContext(std::uint32_t type);
    void PopContext();
    // The innermost container type being read, 0 at the top.
    std::uint32_t GetContext() const;
    // How many containers are being read.
    std::uint64_t GetContextDepth() const { return m_contexts.GetItemCount(); }

    // The factory takes the handler.
    int AddTypeHandler(std::unique_ptr<TypeHandler> handler);

    // How stroke atoms keep the points they read (entries unless set).
    void SetStrokeReadForm(ZVPT_StrokeReadForm form) { m_strokeReadForm = form; }
    ZVPT_StrokeReadForm GetStrokeReadForm() const { return m_strokeReadForm; }

protected:
    void ClearForReuse();

private:
    ZVPT_Array<unsigned int> m_contexts;
    ZVPT_List<TypeHandler> m_typeHandlers;
    ZVPT_StrokeReadForm m_strokeReadForm{};
};

// The one factory every read of the system uses.
class ZVPT_DefaultAtomFactory final : public ZVPT_AtomFactory {
public:
    static ZVPT_DefaultAtomFactory& Get();
    // Empties the context stack and removes every type handler.
    static void ResetForTesting();

private:
    ZVPT_DefaultAtomFactory() = default;
};

}  // namespace kelm
