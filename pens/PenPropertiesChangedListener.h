#pragma once

namespace kelm {

class KELMPenProperties;

class PenPropertiesChangedListener {
public:
    virtual ~PenPropertiesChangedListener() = default;
    // Called by a properties object, with itself, after one of its values
    // changed through SetWidth, SetColor or SetValue. The result is ignored.
    virtual bool OnPenPropertiesChanged(KELMPenProperties* properties) = 0;
};

}  // namespace kelm
