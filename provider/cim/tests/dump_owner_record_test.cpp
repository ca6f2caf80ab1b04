// The held NVRAM dump's owner record is read back at the provider's start: what its writer writes
// reads back to the same fields, and a row its writer never writes is not taken for one it does.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "provider/cim/software/dump_owner_record.h"
#include "src/common/testing/temp_dir.h"

namespace {

using software::DumpOwner;
using software::OwnerRecord;

// A kept dump's code is the engine's, as the writer writes it: a number of no other form (a sign,
// letters after it, more than an int holds) is none, so the job is not told a code it never ended
// with, and the record written again reads back the same.
TEST(DumpOwnerRecord, AKeptDumpsCodeIsReadOnlyInTheFormItIsWritten) {
    const qvutest::TempDir dir("qvu-owner-record");
    const std::string dump = dir.path() + "/nvram_dump.bin";
    const struct {
        const char* row;
        int code;
    } cases[] = {{"code=0", 0},   {"code=17", 17}, {"code=2147483647", 2147483647}, {"code=-5", -1},
                 {"code=", -1},   {"code=abc", -1}, {"code=12abc", -1},            {"code= 7", -1},
                 {"code=+7", -1}, {"code=2147483648", -1}, {"code=4294967313", -1}, {"code=99999999999999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::ofstream(software::OwnerPath(dump))
            << "element=2:0:0:vyx1nd\njob=QARN:ConcreteJob_SoftwareInstallationService_4\nmac=02A7C3101601\n"
            << c.row << "\n";
        DumpOwner owner;
        ASSERT_EQ(software::ReadOwner(dump, owner), OwnerRecord::Readable);
        EXPECT_EQ(owner.endCode, c.code);
        EXPECT_EQ(software::JobToldKept(owner), c.code >= 0);
        ASSERT_EQ(software::WriteOwner(dump, owner), 0);
        DumpOwner again;
        ASSERT_EQ(software::ReadOwner(dump, again), OwnerRecord::Readable);
        EXPECT_EQ(again.endCode, owner.endCode);
    }
}

}  // namespace
