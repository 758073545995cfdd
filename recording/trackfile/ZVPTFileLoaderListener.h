#pragma once

namespace kelm {

class ZVPT_DataHeaderAtom;
class ZVPT_ZvpcAtom;

// Applies a pen-track file that was read (implemented by the writing view). The
// atoms stay valid until the ZVPTFileHelper that read them goes.
class ZVPTFileLoaderListener {
public:
    virtual ~ZVPTFileLoaderListener() = default;
    virtual void OnLoadBegin() = 0;
    virtual void OnLoadHeader(ZVPT_DataHeaderAtom* header) = 0;
    // Rebuild the history from the data atoms.
    virtual void OnLoadContent(ZVPT_ZvpcAtom* content) = 0;
    virtual void OnLoadEnd() = 0;
};

}  // namespace kelm
