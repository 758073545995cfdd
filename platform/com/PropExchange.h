#pragma once

#include <string>
#include <vector>

#include "platform/com/OleInterfaces.h"

namespace kelm::com {

// A control's persistent properties going to or coming from a stream or a
// property bag. The control names each value and its default; loading a
// value that is missing or damaged gives the default and marks the
// exchange as failed.
class PropExchange {
public:
    virtual ~PropExchange() = default;

    bool IsLoading() const { return m_loading; }
    bool Failed() const { return m_failed; }

    virtual void ExchangeLong(const char* name, LONG* value, LONG defaultValue) = 0;

    // The version of the persisted state: saved as `version`; loaded into
    // *loaded (the default when the data holds none).
    void ExchangeVersion(DWORD* loaded, DWORD version) {
        LONG v = static_cast<LONG>(version);
        ExchangeLong("_Version", &v, v);
        *loaded = static_cast<DWORD>(v);
    }

protected:
    explicit PropExchange(bool loading) : m_loading(loading) {}
    void Fail() { m_failed = true; }

private:
    bool m_loading;
    bool m_failed = false;
};

// Values in exchange order, 4 bytes little-endian each, behind a 4-byte
// count: the stream form.
class StreamPropExchange final : public PropExchange {
public:
    // Saving collects the bytes; loading reads them from `data`.
    static StreamPropExchange ForSaving() { return StreamPropExchange(false, {}); }
    static StreamPropExchange ForLoading(std::vector<BYTE> data) { return StreamPropExchange(true, std::move(data)); }
    // Resetting: every value takes its default.
    static StreamPropExchange ForDefaults() {
        StreamPropExchange px(true, {});
        px.m_defaults = true;
        return px;
    }

    void ExchangeLong(const char* name, LONG* value, LONG defaultValue) override;
    std::vector<BYTE> Bytes() const;

private:
    StreamPropExchange(bool loading, std::vector<BYTE> data) : PropExchange(loading), m_data(std::move(data)) {}
    std::vector<BYTE> m_data;
    std::size_t m_position = 4;
    bool m_defaults = false;
};

// Values by name in a host's property bag, as VT_I4.
class BagPropExchange final : public PropExchange {
public:
    BagPropExchange(IPropertyBag& bag, bool loading) : PropExchange(loading), m_bag(bag) {}
    void ExchangeLong(const char* name, LONG* value, LONG defaultValue) override;

private:
    IPropertyBag& m_bag;
};

}  // namespace kelm::com
