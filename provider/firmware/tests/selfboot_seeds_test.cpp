// The self-boot fuzz seeds are what the self-boot fixtures build today, behind the byte that picks
// the fuzz target's reader: when a fixture changes (its ids above all), its seeds follow, so that
// no seed keeps what the fixture no longer holds. QVU_UPDATE_GOLDEN=1 writes the seeds again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "provider/firmware/tests/selfboot_fixture.h"
#include "src/common/testing/sim_host.h"

namespace {

struct Seed {
    const char* file;  // under fuzz/corpus
    uint8_t reader;    // the seed's first byte: the reader the fuzz target gives the rest to
    std::vector<uint8_t> bytes;
    size_t erasedTo = 0;  // an NVRAM image: the bytes after the fixture's are erased (0xFF) up to this size
};

std::vector<Seed> Seeds() {
    sbfix::Sb upgrade;  // a newer file over the fuzz target's NIC: two blocks and the sections it holds
    upgrade.deviceId = 0x1641, upgrade.sections = 0x83, upgrade.minor = 5;
    upgrade.blocks = {sbfix::Block{}, sbfix::Block{3, 2}};
    sbfix::Sb rev0;
    rev0.rev = 0, rev0.minor = 7, rev0.deviceId = 0x1641;
    sbfix::Sb rev6;
    rev6.rev = 6;
    sbfix::Hw hw;
    hw.minor = 9;
    sbfix::Hw noVpd;
    noVpd.vpd = false;
    // fuzz_selfboot: 0 a software file, 1 one over a revision 0 NVRAM, 2 a hardware file, 3 NVRAM
    // contents; fuzz_fw_nvram: 0 an NVRAM image through the directory lookups.
    return {{"fuzz_selfboot/sw_upgrade", 0, upgrade.Bytes()},
            {"fuzz_selfboot/sw_rev0_splice", 1, rev0.Bytes()},
            {"fuzz_selfboot/hw_upgrade", 2, sbfix::Hw::Nvram(hw.Words())},
            {"fuzz_selfboot/nvram_rev6", 3, sbfix::ToNvram(rev6.Bytes())},
            {"fuzz_fw_nvram/sw_selfboot_image", 0, sbfix::Sb{}.Bytes(), 2048},
            {"fuzz_fw_nvram/hw_selfboot_image", 0, sbfix::Hw::Nvram(noVpd.Words()), 2048}};
}

TEST(SelfBootSeeds, AreWhatTheFixturesBuild) {
    const char* update = std::getenv("QVU_UPDATE_GOLDEN");
    for (Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.file);
        if (seed.erasedTo) seed.bytes.resize(seed.erasedTo, 0xFF);
        std::string built(1, static_cast<char>(seed.reader));
        built.append(seed.bytes.begin(), seed.bytes.end());
        const std::string path = qvutest::SourceDir() + "/fuzz/corpus/" + seed.file;
        if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << built;
        std::ifstream in(path, std::ios::binary);
        const std::string kept{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(kept.size(), built.size());
        EXPECT_TRUE(kept == built) << "the seed differs from its fixture's bytes; QVU_UPDATE_GOLDEN=1 writes it again";
    }
}

}  // namespace
