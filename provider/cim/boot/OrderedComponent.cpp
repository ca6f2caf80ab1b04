// CIM_OrderedComponent: a boot configuration to each of its boot source settings, with the
// source's place in the boot order (by its position in the record, whether enabled or not).
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/boot/boot_model.h"

namespace ordered_component {
namespace {

using namespace boot;

class VyxCIMOrderedComponent : public inventory::PairAssociation {
public:
    VyxCIMOrderedComponent(const SourcePair& p)
        : PairAssociation("CIM_OrderedComponent", kConfigClass, "GroupComponent", p.configKey.c_str(), p.sourceClass,
                          "PartComponent", p.sourceKey.c_str(), kBootEndBases),
          m_uIndex(p.sequence) {}

    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override {
        if (!PairAssociation::FillInstanceProperties(ns, props, inst)) return false;
        if (IsPropertyInFilter("AssignedSequence", props)) Util::SetInstanceProperty(inst, "AssignedSequence", m_uIndex);
        return true;
    }

    void PrintMemory(const char* indent) override {
        PairAssociation::PrintMemory(indent);
        QarnDebug::Print(1, "%s.%s(%llu) at address[%p - 0x%x].\r\n", "VyxCIMOrderedComponent", "m_uIndex",
                         static_cast<unsigned long long>(m_uIndex), static_cast<void*>(&m_uIndex),
                         static_cast<unsigned>(sizeof m_uIndex));
    }

private:
    std::uint64_t m_uIndex;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    for (const SourcePair& p : SourcePairs()) out.push_back(new VyxCIMOrderedComponent(p));
    return true;
}

}  // namespace

BOOT_COLLECTION(CIM_OrderedComponent, VyxCIMOrderedComponents, Instances, false);

}  // namespace ordered_component
