#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/ComTypes.h"

namespace kelm::com {

// Length-prefixed UTF-16 text: a 32-bit byte count precedes the units and a
// 0 unit follows them. A null BSTR is the empty text.
using BSTR = OLECHAR*;

// Null when out of memory or the length does not fit the prefix.
BSTR SysAllocString(const OLECHAR* text) noexcept;
// With a null source the units are zeroed.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
void SysFreeString(BSTR text) noexcept;
UINT SysStringLen(BSTR text) noexcept;
UINT SysStringByteLen(BSTR text) noexcept;

std::u16string_view BstrView(BSTR text) noexcept;
// Null only when out of memory: the empty text gives an empty BSTR.
BSTR BstrFromUtf8(std::string_view text) noexcept;
std::string Utf8FromBstr(BSTR text);

// Owns one BSTR.
class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::string_view utf8) noexcept : m_text(BstrFromUtf8(utf8)) {}
    Bstr(const Bstr& other) noexcept;
    Bstr(Bstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~Bstr() { SysFreeString(m_text); }

    static Bstr Adopt(BSTR text) noexcept {
        Bstr b;
        b.m_text = text;
        return b;
    }

    BSTR Get() const noexcept { return m_text; }
    [[nodiscard]] BSTR Detach() noexcept { return std::exchange(m_text, nullptr); }
    BSTR* ReleaseAndGetAddressOf() noexcept {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    std::u16string_view View() const noexcept { return BstrView(m_text); }
    std::string ToUtf8() const { return Utf8FromBstr(m_text); }

private:
    BSTR m_text = nullptr;
};

}  // namespace kelm::com
