// The two builds of the record library, one row each: what a handle's build changes in the
// shared store, property and typed-record code.
#include "provider/mgmtcfg/hxcfg_typed.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

namespace hxcfg {
namespace {

const BuildRules kBuilds[] = {
    // This library (hxcfgInit).
    {0x0000000Fu, 0xFFFFFFF0u, false, false, false, KindOf},
    // The firmware engine's build (hxcfgInitKv1): a header's top length bit makes it invalid.
    {0x8000000Fu, 0x7FFFFFF0u, true, true, true, Kv1KindOf},
};

}  // namespace

const BuildRules& RulesOf(const hxcfg_api_t* api) {
  return kBuilds[api && api->build < sizeof kBuilds / sizeof kBuilds[0] ? api->build : 0];
}

}  // namespace hxcfg
