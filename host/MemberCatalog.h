#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/TypeInfo.h"

namespace kelm::host {

// What a script needs to know of an automation object's members: whether a
// name is a method or a property, and which parameters a method takes by
// value, by reference or as out-only. Names are looked up through the
// object's GetIDsOfNames (without case) and described from its type
// information, once each.
class MemberCatalog {
public:
    struct Param {
        std::string name;
        bool takesValue = true;     // the script passes a value
        bool returnsValue = false;  // by reference or out: reported back by name
    };
    struct Member {
        com::DISPID id = com::DISPID_UNKNOWN;
        std::string name;  // as the script wrote it
        bool isMethod = false;
        bool hasOutParams = false;
        std::vector<Param> params;
    };

    explicit MemberCatalog(com::IDispatch* dispatch);

    // Null for a name the object does not know. The member stays valid while
    // the catalog lives.
    const Member* Find(std::string_view name);

private:
    bool Describe(Member* member);

    com::IDispatch* m_dispatch;
    com::ComPtr<com::ITypeInfo> m_typeInfo;
    std::map<std::string, Member, std::less<>> m_byName;  // as written by the script
};

}  // namespace kelm::host
