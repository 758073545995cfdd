#pragma once

namespace kelm {

class ZVPT_DataHeaderAtom;
class ZVPT_ZvpcAtom;

// Fills a pen-track file that is being built (implemented by the writing view).
// A false from OnBuildHeader or OnBuildContent means the part could not be
// filled completely (memory ran out, the replay stopped): the build fails, so no
// incomplete file is saved. The other results are not used.
class ZVPTFileBuilderListener {
public:
    virtual ~ZVPTFileBuilderListener() = default;
    virtual bool OnBuildBegin() = 0;
    // Fill the header's fields and add its pen-properties and image children.
    virtual bool OnBuildHeader(ZVPT_DataHeaderAtom* header) = 0;
    // Add the data atoms, e.g. by replaying the history through a
    // ZVPTFileActionContentBuilder.
    virtual bool OnBuildContent(ZVPT_ZvpcAtom* content) = 0;
    virtual bool OnBuildEnd() = 0;
};

}  // namespace kelm
