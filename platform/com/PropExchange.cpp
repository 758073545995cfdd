/*
 * Writes and reads a control's LONG properties in two forms: as a packed byte stream, where values
 * carry no names and only their order matters, and as named VT_I4 entries in a host's property
 * bag. Both give a value they cannot load its default.
 */
#include "platform/com/PropExchange.h"

#include "platform/com/Utf16.h"

namespace kelm::com {

void StreamPropExchange::ExchangeLong(const char*, LONG* value, LONG defaultValue) {
    if (!IsLoading()) {
        // The first save leaves four zero bytes at the front for the count that Bytes fills in.
        if (m_data.empty()) m_data.resize(4);
        const auto u = static_cast<std::uint32_t>(*value);
        for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<BYTE>(u >> (8 * i)));
        return;
    }
    // Data of an older version ends early: its later values take their defaults.
    if (m_defaults || m_position + 4 > m_data.size()) {
        *value = defaultValue;
        return;
    }
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t{m_data[m_position + i]} << (8 * i);
    m_position += 4;
    *value = static_cast<LONG>(u);
}

std::vector<BYTE> StreamPropExchange::Bytes() const {
    std::vector<BYTE> bytes = m_data;
    if (bytes.size() < 4) bytes.resize(4);
    // The count is the number of values after the four count bytes: three saved values make 16
    // bytes and a count of 3.
    const auto count = static_cast<std::uint32_t>((bytes.size() - 4) / 4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(count >> (8 * i));
    return bytes;
}

void BagPropExchange::ExchangeLong(const char* name, LONG* value, LONG defaultValue) {
    const std::u16string wide = Utf16FromUtf8(name);
    Variant v;
    if (!IsLoading()) {
        v.vt = VT_I4;
        v.lVal = *value;
        if (FAILED(m_bag.Write(wide.c_str(), &v))) Fail();
        return;
    }
    // VT_I4 is the type asked of the bag; VariantChangeType then turns a value given in another
    // type into a LONG, or its failure sends it to the default.
    v.vt = VT_I4;
    Variant converted;
    if (FAILED(m_bag.Read(wide.c_str(), &v, nullptr)) || FAILED(VariantChangeType(&converted, &v, 0, VT_I4))) {
        *value = defaultValue;
        return;
    }
    *value = converted.lVal;
}

}  // namespace kelm::com
