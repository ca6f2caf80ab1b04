// Opaque management data over a private copy of the default host's DASH controller: the blocks,
// their service's five methods and the capabilities, with every refusal writing nothing.
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "provider/cim/accounts/account_access.h"
#include "provider/core/cmpi_util.h"

namespace {

using namespace cimtest;
using Util = VyxCmpiProviderUtil;

// Namespace of the references and calls below, so a block, an identity and the service itself are
// addressed in the same place.
constexpr const char* kOmdNs = "root/zezudevar";
constexpr const char* kService = "CIM_OpaqueManagementDataService";

// Calls go through the service as a client's would, while Record and Put reach the controller's
// record directly. A test can so compare what the service answered with what was really stored.
class OpaqueDataTest : public NoSleepCimTest {
protected:

    // Taken before and after a call and compared whole. Equal snapshots are the tests' proof that
    // a refusal wrote nothing.
    std::map<std::string, std::string> Stored() const { return StoredFiles(); }
    static CMPIObjectPath* Ref(const char* cls, const char* key, const std::string& value) {
        CMPIObjectPath* op = nullptr;
        // A failed build is recorded as a test failure but does not stop the test; op is returned
        // in either case.
        EXPECT_TRUE(Util::MakeObjectPath(kOmdNs, cls, {{key, value.c_str()}}, op));
        return op;
    }
    static CMPIObjectPath* Data(const std::string& id) { return Ref("CIM_OpaqueManagementData", "DeviceID", id); }
    // The text is passed on unchecked, so tests can also build malformed identities such as
    // "Identity:01" or "Identity:1x" and leave their refusal to the service.
    static CMPIObjectPath* Identity(const std::string& id) {
        // The prefix picks the class: "AD Identity:2" becomes a QARN_ADIdentity, "Identity:2" a
        // CIM_Identity.
        return Ref(id.rfind("AD ", 0) == 0 ? "QARN_ADIdentity" : "CIM_Identity", "InstanceID", id);
    }
    static CMPIArgs* Args() { return NewArgs(); }
    // Text arguments travel as CIM strings, as the server gives them.
    static void Text(CMPIArgs* in, const char* name, const char* value) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIValue v{};
        v.string = b->eft->newString(b, value, nullptr);
        in->ft->addArg(in, name, &v, CMPI_string);
    }
    using Call = MethodCall;
    Call Invoke(const char* method, CMPIArgs* in, const char* user = "root") {
        // The qualification is needed: inside the class the member Invoke hides the free function
        // of the same name.
        return cimtest::Invoke(Collection(kService), "OpaqueManagementDataService", method, in, user, kOmdNs);
    }
    // ownerRef, when given, takes the place of owner. It lets a test pass a reference of the wrong
    // class, which Identity cannot build.
    Call Create(const std::string& owner, const char* name = "blob", std::uint64_t size = 512, const char* user = "root",
                CMPIObjectPath* ownerRef = nullptr) {
        CMPIArgs* in = Args();
        Util::SetMethodParam(in, "Owner", ownerRef ? ownerRef : Identity(owner));
        Text(in, "DataFormat", "application/octet-stream");
        Text(in, "ElementName", name);
        Util::SetMethodParam(in, "MaxSize", size);
        return Invoke("Create", in, user);
    }
    // The DeviceID the last Create answered.
    static std::string Created(const Call& c) {
        CMPIObjectPath* op = nullptr;
        QarnString id;
        // The order matters: op is set by the first call and read by the second. An answer without
        // a block gives an empty string, which callers check before they use the id.
        if (!Util::GetMethodParam(c.out, "OpaqueManagementData", op) || !Util::GetRefKey(op, "DeviceID", id)) return "";
        return id.c_str();
    }
    // length is separate from bytes so that a test can state a Length that disagrees with the
    // Data, such as 4 for "abc". Left out, it is the true size.
    Call Write(const std::string& id, std::uint64_t offset, const std::string& bytes, bool truncate = false,
               std::optional<std::uint64_t> length = std::nullopt) {
        CMPIArgs* in = Args();
        Util::SetMethodParam(in, "OpaqueManagementData", Data(id));
        Util::SetMethodParam(in, "Length", std::uint64_t{length.value_or(bytes.size())});
        Util::SetMethodParam(in, "Offset", offset);
        Util::SetMethodParam(in, "Truncate", truncate);
        Util::SetMethodParam(in, "Data", reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned>(bytes.size()));
        return Invoke("Write", in);
    }
    // "ret:bytes" of a Read.
    std::string Read(const std::string& id, std::uint64_t offset, std::uint64_t length) {
        CMPIArgs* in = Args();
        Util::SetMethodParam(in, "OpaqueManagementData", Data(id));
        Util::SetMethodParam(in, "Offset", offset);
        Util::SetMethodParam(in, "Length", length);
        const Call c = Invoke("Read", in);
        // Both start out empty, so a refused call that sets neither output reads as "2:0:".
        std::vector<std::uint8_t> data;
        std::uint64_t count = 0;
        Util::GetMethodParam(c.out, "Data", data);
        Util::GetMethodParam(c.out, "Length", count);
        // Three parts joined by colons: the return value, the Length answered and the bytes
        // themselves. Five bytes read give "0:5:" and then those bytes.
        return std::to_string(c.ret) + ":" + std::to_string(count) + ":" + std::string(data.begin(), data.end());
    }
    // Sets the rights of one identity on one block. In the records checked below, activity 5 shows
    // as the read bit and 6 as the write bit.
    long long Access(const std::string& id, const std::string& identity, std::vector<std::uint16_t> activities) {
        CMPIArgs* in = Args();
        Util::SetMethodParam(in, "OpaqueManagementData", Data(id));
        Util::SetMethodParam(in, "Identity", Identity(identity));
        // An empty list leaves the argument out altogether instead of sending an empty array; this
        // is how the tests take an identity's rights away.
        if (!activities.empty()) {
            const CMPIBroker* b = cmpibroker::Broker();
            CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(activities.size()), CMPI_uint16, nullptr);
            for (size_t i = 0; i < activities.size(); ++i) {
                CMPIValue v{};
                v.uint16 = activities[i];
                arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &v, CMPI_uint16);
            }
            CMPIValue v{};
            v.array = arr;
            in->ft->addArg(in, "Activities", &v, CMPI_uint16A);
        }
        return Invoke("AssignAccess", in).ret;
    }
    long long Reassign(const std::string& id, const std::string& owner, const char* user = "root") {
        CMPIArgs* in = Args();
        Util::SetMethodParam(in, "OpaqueManagementData", Data(id));
        Util::SetMethodParam(in, "NewOwner", Identity(owner));
        return Invoke("ReassignOwnership", in, user).ret;
    }
    // Reads the record past the service, through a device opened for this call, so the result does
    // not rest on what the service reports.
    hxcfg_omdata_rec_t Record(const std::string& id) {
        hxcfg_omdata_rec_t rec{};
        accounts::Device device;
        EXPECT_TRUE(device.Open());
        // The record number is what follows the first four characters of the DeviceID. An empty id
        // makes substr throw, so check the result of Created before coming here.
        EXPECT_TRUE(device.Api().get_omdata_record(rec, static_cast<unsigned short>(std::stoi(id.substr(4)))));
        return rec;
    }
    // Stores a record without the service's checks, for states the service would refuse to create,
    // such as an owner that does not exist. The ASSERTs leave this helper, not the calling test.
    void Put(const std::string& id, hxcfg_omdata_rec_t rec) {
        accounts::Device device;
        ASSERT_TRUE(device.Open());
        ASSERT_TRUE(device.Api().put_omdata_record(rec, static_cast<unsigned short>(std::stoi(id.substr(4)))));
    }
    // Builds an instance holding just the given texts and, unless size is negative, a DataSize.
    // props is the property list of the request; null means no list, so what the instance carries
    // counts.
    CMPIrc ModifyData(const std::string& id, std::map<std::string, std::string> texts, long long size,
                      const char** props = nullptr) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIInstance* inst =
            b->eft->newInstance(b, b->eft->newObjectPath(b, kOmdNs, "CIM_OpaqueManagementData", nullptr), nullptr);
        for (const auto& [name, value] : texts) inst->ft->setProperty(inst, name.c_str(), CharsValue(value.c_str()), CMPI_chars);
        if (size >= 0) {
            CMPIValue v{};
            v.uint64 = static_cast<std::uint64_t>(size);
            inst->ft->setProperty(inst, "DataSize", &v, CMPI_uint64);
        }
        CMPIObjectPath* path = nullptr;
        Util::MakeObjectPath(kOmdNs, "CIM_OpaqueManagementData",
                             {{"DeviceID", id.c_str()},
                              {"CreationClassName", "CIM_OpaqueManagementData"},
                              {"SystemName", Util::CSName()},
                              {"SystemCreationClassName", "CIM_ComputerSystem"}},
                             path);
        cmpibroker::ResultSink sink;
        return Collection("CIM_OpaqueManagementData")
            ->ModifyInstance(cmpibroker::NewCallContext("root", kOmdNs), sink.cmpi(), path, inst, props)
            .rc;
    }
};

// A block created for an identity, written in one call and read back in pieces of at most 128
// bytes; its bytes lie in the controller's data area at the record's offset.
TEST_F(OpaqueDataTest, CreateWriteAndReadBack) {
    EXPECT_TRUE(Keys("CIM_OpaqueManagementData").empty());
    const auto caps = Enumerate("CIM_OpaqueManagementDataCapabilities");
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(Prop(caps[0].inst, "SupportedMethods"), "[2,3,5,8,9]");
    EXPECT_EQ(Prop(caps[0].inst, "MaxReadLength"), "128");
    const Call made = Create("Identity:1");
    ASSERT_EQ(made.ret, 0);
    const std::string id = Created(made);
    EXPECT_EQ(Keys("CIM_OpaqueManagementData"), std::vector<std::string>{id});
    EXPECT_EQ(Record(id).owner, 1);
    // The result is 1 just when both masks hold bit 0, the bit of account 1, and share no other:
    // the owner starts with read and write. Identity n has bit n-1.
    EXPECT_EQ(Record(id).read_access & Record(id).write_access, 1u);

    std::string bytes;
    // 200 bytes need two reads of at most 128. The pattern repeats after 26 and 128 is no multiple
    // of it, so the second piece starts with 'Y', and a read from the wrong offset would show.
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>('A' + i % 26);
    const Call wrote = Write(id, 0, bytes);
    ASSERT_EQ(wrote.ret, 0);
    // Asking for 1000 is not an error: the answer is cut to 128 here and to the remaining 200 -
    // 128 = 72 in the next read.
    EXPECT_EQ(Read(id, 0, 1000), "0:128:" + bytes.substr(0, 128));
    EXPECT_EQ(Read(id, 128, 1000), "0:72:" + bytes.substr(128));
    EXPECT_EQ(Read(id, 190, 5), "0:5:" + bytes.substr(190, 5));
    // The file is read directly to show that the record's offset counts from the start of the data
    // area.
    const std::string area = ReadText(state_ / "images" / "kv1.mgmtdata");
    EXPECT_EQ(area.substr(Record(id).offset, 200), bytes);

    // Reading changes nothing and marks no refresh of the classes.
    const auto before = Stored();
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // An offset at or past the end, 200, is refused, and so is length 0; too long a length is
    // merely cut. The large values catch narrow arithmetic: 2^32 kept in 32 bits becomes offset 0,
    // and 10 + (2^64-1) wraps to 9. From 199 one byte is left.
    const struct {
        std::uint64_t offset, length;
        const char* answer;
    } reads[] = {{200, 1, "2:0:"}, {std::uint64_t{1} << 32, 1, "2:0:"}, {huge, 1, "2:0:"}, {10, huge, "0:128:"},
                 {199, std::uint64_t{1} << 32, "0:1:"}, {0, 0, "2:0:"}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.offset);
        // Compared up to the length of the expected answer, so the rows give the return value and
        // count without spelling out the data.
        EXPECT_EQ(Read(id, r.offset, r.length).substr(0, std::string(r.answer).size()), r.answer);
    }
    EXPECT_TRUE(Stored() == before);
}

// Write's bounds, appends and truncation; every refusal leaves store and data area unchanged.
TEST_F(OpaqueDataTest, WriteBoundsAndTruncation) {
    const std::string id = Created(Create("Identity:2", "w", 256));
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(Write(id, 0, std::string(100, 'x')).ret, 0);
    // Overwriting the first 10 of 100 bytes without Truncate keeps the tail, so the data size
    // stays 100.
    ASSERT_EQ(Write(id, 0, std::string(10, 'y')).ret, 0);
    EXPECT_EQ(Record(id).data_size, 100u);
    ASSERT_EQ(Write(id, 100, "zz").ret, 0);  // at the end: appends
    EXPECT_EQ(Record(id).data_size, 102u);
    // With Truncate the data ends where the write ends: 0 + 10 = 10, down from 102. The refusals
    // below count from this size.
    ASSERT_EQ(Write(id, 0, std::string(10, 'y'), true).ret, 0);
    EXPECT_EQ(Record(id).data_size, 10u);
    const auto before = Stored();
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // The block now holds 10 of 256 bytes. Offset 11 would leave a gap, and 10 + 247 = 257 is one
    // too many. The large values would pass if narrowed or wrapped: 2^32 becomes 0, 5 + (2^64-1)
    // becomes 4, and 2^32+1 becomes 1, which matches the one byte sent.
    const struct {
        const char* what;
        std::uint64_t offset;
        std::string bytes;
        std::optional<std::uint64_t> length;
    } refused[] = {
        {"past the data", 11, "a", std::nullopt},
        {"past the block", 10, std::string(247, 'b'), std::nullopt},
        {"short data", 0, "abc", 4},
        {"no length", 0, "", 0},
        {"offset 2^32", std::uint64_t{1} << 32, "a", std::nullopt},
        {"offset 2^64-1", huge, "a", std::nullopt},
        {"length 2^64-1", 5, "a", huge},
        {"length 2^32+1", 5, "a", (std::uint64_t{1} << 32) + 1},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Write(id, r.offset, r.bytes, false, r.length).ret, 2);
        EXPECT_TRUE(Stored() == before);
    }
    // 10 + 246 = 256, the largest write that fits here, one byte less than the refused one.
    ASSERT_EQ(Write(id, 10, std::string(246, 'c')).ret, 0);  // exactly to the block's end
    EXPECT_EQ(Record(id).data_size, 256u);
}

// Create's refusals, owners and rights; the owner byte of a vanished owner is cleared at the
// block's next change, never by an enumeration.
TEST_F(OpaqueDataTest, OwnersAndRights) {
    const auto before = Stored();
    const std::string account = "CIM_Account";
    CMPIObjectPath* accountRef = Ref("CIM_Account", "InstanceID", "Identity:1");
    const std::string longName(65, 'n');  // its field holds 64 characters and the terminating zero
    // Identity numbers must be plain decimal digits, in range and in use. Account 33 would run
    // into the owner codes of directory identities, which are 32 + n, and 257 kept in one byte
    // would turn into role 1. In the first row the reference counts and the empty owner text is
    // not used.
    const struct {
        const char* what;
        std::string owner;
        const char* name;
        std::uint64_t size;
        CMPIObjectPath* ref;
    } refused[] = {
        {"account reference", "", "n", 64, accountRef},
        {"empty name", "Identity:1", "", 64, nullptr},
        {"size 0", "Identity:1", "n", 0, nullptr},
        {"size above the storage", "Identity:1", "n", std::uint64_t{1} << 40, nullptr},
        {"no such account", "Identity:7", "n", 64, nullptr},
        {"no such role", "AD Identity:9", "n", 64, nullptr},
        {"account 33", "Identity:33", "n", 64, nullptr},
        {"account 0", "Identity:0", "n", 64, nullptr},
        {"role 257", "AD Identity:257", "n", 64, nullptr},
        {"leading zero", "Identity:01", "n", 64, nullptr},
        {"sign", "Identity:+1", "n", 64, nullptr},
        {"blank", "Identity: 1", "n", 64, nullptr},
        {"trailing junk", "Identity:1x", "n", 64, nullptr},
        {"name beyond its field", "Identity:1", longName.c_str(), 64, nullptr},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Create(r.owner, r.name, r.size, "root", r.ref).ret, 2);
        EXPECT_TRUE(Stored() == before);
    }
    const std::string id = Created(Create("AD Identity:2", "dir", 64));
    ASSERT_FALSE(id.empty());
    // One byte names the owner: account n is stored as n, directory identity n as 32 + n, so "AD
    // Identity:2" gives 34. Its rights lie in separate masks, where identity 2 has bit 1, value 2.
    EXPECT_EQ(Record(id).owner, 34);
    EXPECT_EQ(Record(id).ad_read_access, 2u);

    // Identity 3 has bit 2, so its read right shows as 4.
    EXPECT_EQ(Access(id, "Identity:3", {5}), 0);
    EXPECT_EQ(Record(id).read_access, 4u);
    EXPECT_EQ(Record(id).write_access, 0u);
    const auto granted = Stored();
    EXPECT_EQ(Access(id, "Identity:3", {5}), 0);
    EXPECT_TRUE(Stored() == granted);  // nothing to change: nothing written
    // The list replaces the identity's rights instead of adding to them: without 5, the read right
    // given at creation is gone. Activity 9 is accepted but changes neither mask.
    EXPECT_EQ(Access(id, "AD Identity:2", {6, 9}), 0);
    EXPECT_EQ(Record(id).ad_read_access, 0u);
    EXPECT_EQ(Record(id).ad_write_access, 2u);
    // No Activities at all withdraws what the identity had.
    EXPECT_EQ(Access(id, "Identity:3", {}), 0);
    EXPECT_EQ(Record(id).read_access, 0u);
    EXPECT_EQ(Access(id, "Identity:9", {5}), 2);
    // 32 + 4 = 36. Only the owner byte is expected to move.
    EXPECT_EQ(Reassign(id, "AD Identity:4"), 0);
    EXPECT_EQ(Record(id).owner, 36);
    EXPECT_EQ(Record(id).ad_write_access, 2u);  // rights stay with a new owner
    EXPECT_EQ(Reassign(id, "Identity:33"), 2);

    // An owner that is gone: enumerating writes nothing, the next change clears the owner.
    hxcfg_omdata_rec_t rec = Record(id);
    // Account 7 does not exist, as its refusal in the table above shows. Put is needed because the
    // service would not accept such an owner.
    rec.owner = 7;
    Put(id, rec);
    const auto orphan = Stored();
    EXPECT_EQ(Keys("CIM_OpaqueManagementData"), std::vector<std::string>{id});
    // A block whose owner is gone must still be listed and filled without an error.
    EXPECT_EQ(Dump(Enumerate("CIM_OpaqueManagementData")).find("fill failed"), std::string::npos);
    EXPECT_TRUE(Stored() == orphan);
    // The change is about identity 1's rights, not the owner, yet it also resets the stale owner
    // byte to 0.
    EXPECT_EQ(Access(id, "Identity:1", {5, 6}), 0);
    EXPECT_EQ(Record(id).owner, 0);
}

// ModifyInstance shrinks and renames; what it does not carry stays. Delete frees the block.
TEST_F(OpaqueDataTest, ModifyAndDelete) {
    const std::string id = Created(Create("Identity:1", "named", 128));
    ASSERT_EQ(Write(id, 0, std::string(50, 'd')).ret, 0);
    const auto before = Stored();
    // One more than the 50 bytes written. DataSize can shrink the data but not extend it over
    // bytes nobody wrote.
    EXPECT_EQ(ModifyData(id, {}, 51), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == before);
    // A text its field cannot hold (64 characters and the terminating zero) is refused, never cut.
    EXPECT_EQ(ModifyData(id, {{"ElementName", std::string(65, 'e')}}, -1), CMPI_RC_ERR_INVALID_PARAMETER);
    // The size 40 would be valid alone. Sent with a text that does not fit, it must not be stored
    // either: the request is refused as a whole.
    EXPECT_EQ(ModifyData(id, {{"DataFormat", std::string(100, 'f')}}, 40), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == before);
    // 64 characters is the longest name that fits. The -1 leaves DataSize out, so the size stays
    // 50.
    ASSERT_EQ(ModifyData(id, {{"ElementName", std::string(64, 'e')}}, -1), CMPI_RC_OK);
    EXPECT_EQ(std::string(Record(id).element_name), std::string(64, 'e'));
    EXPECT_EQ(std::string(Record(id).data_format), "application/octet-stream");
    EXPECT_EQ(Record(id).data_size, 50u);
    // The list ends with a null pointer. DataFormat is in the instance but not in the list, so its
    // empty value must be ignored.
    const char* sizeOnly[] = {"DataSize", nullptr};
    ASSERT_EQ(ModifyData(id, {{"DataFormat", ""}}, 20, sizeOnly), CMPI_RC_OK);
    EXPECT_EQ(Record(id).data_size, 20u);
    EXPECT_EQ(std::string(Record(id).data_format), "application/octet-stream");
    // Without a list the same empty text counts and clears the format. Size 0 empties the block,
    // so even a read at offset 0 is then refused.
    ASSERT_EQ(ModifyData(id, {{"DataFormat", ""}}, 0), CMPI_RC_OK);
    EXPECT_EQ(std::string(Record(id).data_format), "");
    EXPECT_EQ(Read(id, 0, 1), "2:0:");

    cmpibroker::ResultSink sink;
    CMPIObjectPath* path = nullptr;
    Util::MakeObjectPath(kOmdNs, "CIM_OpaqueManagementData",
                         {{"DeviceID", id.c_str()},
                          {"CreationClassName", "CIM_OpaqueManagementData"},
                          {"SystemName", Util::CSName()},
                          {"SystemCreationClassName", "CIM_ComputerSystem"}},
                         path);
    EXPECT_EQ(Collection("CIM_OpaqueManagementData")->DeleteInstance(cmpibroker::NewCallContext("nobody", kOmdNs),
                                                                      sink.cmpi(), path).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
    ASSERT_EQ(Collection("CIM_OpaqueManagementData")->DeleteInstance(cmpibroker::NewCallContext("root", kOmdNs),
                                                                     sink.cmpi(), path).rc,
              CMPI_RC_OK);
    EXPECT_TRUE(Keys("CIM_OpaqueManagementData").empty());
    // The record can still be read by its number after the delete; bit 0 of its flags is clear
    // once the block is gone.
    EXPECT_EQ(Record(id).flags & 1u, 0u);
    // The OR is 0 just when the three fields are all 0, so neither owner nor account rights linger
    // in the freed record.
    EXPECT_EQ(Record(id).read_access | Record(id).write_access | Record(id).owner, 0u);
}

// Nobody but an administrator calls a method, also one the service does not have.
TEST_F(OpaqueDataTest, OnlyAdministratorsCallTheService) {
    const std::string id = Created(Create("Identity:1"));
    const auto before = Stored();
    for (const char* user : {"nobody", "Administrator", ""}) {
        SCOPED_TRACE(user);
        // "Delete" is no method of this service, yet these users get the same refusal as for the
        // others: the caller is checked before the method is looked up. Root, further down, is
        // told that it is not available.
        for (const char* method : {"Create", "Read", "Write", "ReassignOwnership", "AssignAccess", "Delete"}) {
            const Call c = Invoke(method, Args(), user);
            EXPECT_EQ(c.status, CMPI_RC_ERR_ACCESS_DENIED) << method;
            EXPECT_EQ(c.ret, -1) << method;
        }
        // Complete, valid arguments do not help either; the empty argument lists above are not
        // what causes the refusal.
        EXPECT_EQ(Reassign(id, "Identity:2", user), -1);
        EXPECT_TRUE(Stored() == before);
    }
    EXPECT_EQ(Invoke("Delete", Args()).status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(Invoke("read", Args()).ret, 2);  // any case; missing arguments
    UseHost("asf");
    EXPECT_TRUE(Enumerate(kService).empty());
    EXPECT_TRUE(Enumerate("CIM_OpaqueManagementData").empty());
}

}  // namespace

namespace {

using namespace cimtest;

// Adds nothing to the fixture; it gives the association test a suite name of its own with the same
// helpers.
class OpaqueRightsTest : public OpaqueDataTest {};

// Rights and owners as associations: every holder once per block, activities by its bits, and a
// delete that revokes only that holder's rights.
TEST_F(OpaqueRightsTest, PrivilegesAndOwnersAsAssociations) {
    const std::string id = Created(Create("Identity:1", "shared", 64));
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(Access(id, "Identity:3", {5}), 0);
    ASSERT_EQ(Access(id, "AD Identity:2", {6}), 0);
    // The identity key inside a reference's text.
    auto subject = [](const std::string& ref) {
        // 12 is the length of InstanceID=" with its opening quote, so the result runs from there
        // to the closing quote. The text must contain that key.
        const size_t at = ref.find("InstanceID=\"") + 12;
        return ref.substr(at, ref.find('"', at) - at);
    };
    // Sorted before comparing, so the test does not depend on the order of enumeration. The owner,
    // identity 1, shows up once with both activities, and each activity has its own format entry.
    std::vector<std::string> shown;
    for (const Filled& f : Enumerate("CIM_AssociatedPrivilege"))
        shown.push_back(subject(Prop(f.inst, "Subject")) + " " + Prop(f.inst, "Activities") + " " + Prop(f.inst, "QualifierFormats"));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"AD Identity:2 [6] [12]", "Identity:1 [5,6] [12,12]",
                                               "Identity:3 [5] [12]"}));
    const auto owners = Enumerate("CIM_OpaqueManagementDataOwner");
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(subject(Prop(owners[0].inst, "Subject")), "Identity:1");
    EXPECT_NE(Prop(owners[0].inst, "Target").find("DeviceID=\"" + id + "\""), std::string::npos);

    // Deleting identity 3's association clears its bits and nothing else.
    VyxCIMClassInstances* privileges = Collection("CIM_AssociatedPrivilege");
    // The association's key is found by its subject rather than put together here, so the test
    // does not depend on how such keys are formed.
    std::string key3;
    for (const Filled& f : Enumerate("CIM_AssociatedPrivilege"))
        if (subject(Prop(f.inst, "Subject")) == "Identity:3") key3 = f.key;
    ASSERT_FALSE(key3.empty());
    CMPIObjectPath* path =
        cmpibroker::Broker()->eft->newObjectPath(cmpibroker::Broker(), kOmdNs, "CIM_AssociatedPrivilege", nullptr);
    {
        InstanceRef doomed(privileges->GetInstance(key3.c_str()));  // given back before the delete
        ASSERT_TRUE(doomed);
        ASSERT_EQ(doomed->FillObjPathKeys(path).rc, CMPI_RC_OK);
    }
    cmpibroker::ResultSink sink;
    // Kept to show that the delete touches one bit: the read mask goes from 1 + 4 = 5 to 1, while
    // the write masks and the owner stay.
    const hxcfg_omdata_rec_t before = Record(id);
    EXPECT_EQ(privileges->DeleteInstance(cmpibroker::NewCallContext("nobody", kOmdNs), sink.cmpi(), path).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
    ASSERT_EQ(privileges->DeleteInstance(cmpibroker::NewCallContext("root", kOmdNs), sink.cmpi(), path).rc, CMPI_RC_OK);
    const hxcfg_omdata_rec_t after = Record(id);
    EXPECT_EQ(after.read_access, before.read_access & ~4u);
    EXPECT_EQ(after.write_access, before.write_access);
    EXPECT_EQ(after.ad_write_access, 2u);
    EXPECT_EQ(after.owner, 1);
    // An owner association cannot be deleted, not even by root; ownership changes through
    // ReassignOwnership.
    EXPECT_EQ(Collection("CIM_OpaqueManagementDataOwner")
                  ->DeleteInstance(cmpibroker::NewCallContext("root", kOmdNs), sink.cmpi(), path)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);

    // Owner codes 0 and 65 name nobody; 35 names directory identity 3.
    for (const auto& [code, owner] : {std::pair<int, const char*>{0, ""}, {65, ""}, {35, "AD Identity:3"}}) {
        SCOPED_TRACE(code);
        hxcfg_omdata_rec_t rec = Record(id);
        rec.owner = static_cast<std::uint8_t>(code);
        Put(id, rec);
        UseHost("default");
        const auto listed = Enumerate("CIM_OpaqueManagementDataOwner");
        // An empty enumeration counts as the empty name, so codes that name nobody must yield no
        // association at all rather than one with a blank subject.
        EXPECT_EQ(listed.empty() ? std::string() : subject(Prop(listed[0].inst, "Subject")), owner);
    }
}

}  // namespace
