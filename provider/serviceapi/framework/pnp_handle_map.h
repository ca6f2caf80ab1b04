// Translation between the PnP ids that requests name functions by and the management library's
// handles, with the links from a physical function to its iSCSI and FCoE functions. Rebuilt by
// the host object at creation and at every refresh.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "provider/core/support/QarnStringT.h"
#include "provider/core/support/QarnSync.h"

class PnpHandleMapClass {
public:
    using Text = QarnStringT<char>;

    void ReInit();
    std::uint32_t GetHandleFromPnpId(Text pnpId);
    std::uint32_t GetNDISHandle(Text mac);
    // 0 with `out` set, or 2006 with `out` untouched.
    int GetISCSIPnpId(Text phyPnpId, Text& out);
    int GetFCoEPnpId(Text phyPnpId, Text& out);
    int GetNDISPnpId(Text phyPnpId, Text& out);
    std::vector<Text> GetAllPnpIds();
    std::vector<Text> GetAllPhyPnpIds();
    std::vector<Text> GetISCSIPnpIds();
    std::vector<Text> GetFCoEPnpIds();

private:
    using HandleMap = std::map<Text, std::uint32_t>;
    using LinkMap = std::map<Text, Text>;
    std::vector<Text> Keys(const HandleMap& map);  // under the lock
    int Link(const LinkMap& map, const Text& phyPnpId, Text& out);
    void Clear();

    HandleMap mAll;
    HandleMap mPhysical;
    LinkMap mIscsiLink;
    LinkMap mNdisLink;  // no function is recorded as a physical function's NDIS companion
    LinkMap mFcoeLink;
    HandleMap mMac;
    HandleMap mIscsi;
    HandleMap mFcoe;
    CCriticalSection mLock;
};

extern PnpHandleMapClass gPnpHandleMap;
