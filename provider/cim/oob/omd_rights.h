// An association between a block of opaque data and an identity with rights on it: the rights of
// the subject's kind shown as activities (5 read, 6 write), revoked by a delete.
#pragma once

#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/oob/opaque_data.h"

namespace omd {

class RightsAssociation : public inventory::PairAssociation {
public:
    RightsAssociation(const char* mofClass, std::uint16_t ordinal, const Principal& subject);
    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override;
    // Clears the subject's read and write bits on the block; the owner stays.
    bool DeleteInstance() override;
    void PrintMemory(const char* indent) override;

private:
    std::uint16_t mOrdinal;
    Principal mSubject;
};

// The walk the association classes share: every block in use beside a DASH controller, by
// ordinal; true with no visit when the host has no controller, false when it cannot be had.
bool ForEachBlock(const std::function<void(HxMgmtApi&, std::uint16_t, const hxcfg_omdata_rec_t&)>& visit);

}  // namespace omd
