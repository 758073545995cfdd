#pragma once

namespace kelm {

class ZVPT_DataHeaderAtom;
class ZVPT_ZvpcAtom;

// Fills a pen-track file that is being built (implemented by the writing view).
class ZVPTFileBuilderListener {
public:
    virtual ~ZVPTFileBuilderListener() = default;
    virtual void OnBuildBegin() = 0;
    // Fill the header's fields and add its pen-properties and image children.
    virtual void OnBuildHeader(ZVPT_DataHeaderAtom* header) = 0;
    // Add the data atoms.
    virtual void OnBuildContent(ZVPT_ZvpcAtom* content) = 0;
    virtual void OnBuildEnd() = 0;
};

}  // namespace kelm
