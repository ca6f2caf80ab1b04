// The broker's encapsulated objects driven through the interface macros, as a provider uses them.
#include <cmpimacs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmpi/broker/cmpi_broker.h"
#include "platform/cmpi/broker/objects.h"

namespace {

// Shared by the whole file. Being at namespace scope, it can be used inside lambdas without a
// capture.
const CMPIBroker* mb = cmpibroker::Broker();

// Maps a null string to a visible marker, because building a std::string from a null pointer is
// undefined. A missing string then shows up as a failed comparison and not as a crash.
std::string Str(const CMPIString* s) { return s ? CMGetCharPtr(s) : "<null>"; }

// Gives each test its own call scope, created before the body runs and ended after it.
class BrokerObjects : public ::testing::Test {
 protected:
  // Objects the tests make through the broker go into this scope's arena and are freed with it,
  // which is why most of them are not released by hand.
  cmpibroker::CallScope scope;
};

// Separately built providers carry these numbers compiled in, so changing one would break them
// even though this tree still compiled.
TEST_F(BrokerObjects, TypeCodesHaveTheirFixedValues) {
  // The array codes add 8192 to the element code, as in 12288 = 8192 + 4096 for instances. The
  // state values 256, 512 and 1024 are single bits that can be combined. CMPI_ref (4352 = 4096 +
  // 256) also contains the bit 256, so a state bit has to be tested in state and not in type.
  const struct {
    int code, expected;
  } codes[] = {{CMPI_boolean, 2},      {CMPI_char16, 3},       {CMPI_real32, 8},
               {CMPI_real64, 12},      {CMPI_uint8, 128},      {CMPI_uint16, 144},
               {CMPI_uint32, 160},     {CMPI_uint64, 176},     {CMPI_sint8, 192},
               {CMPI_sint16, 208},     {CMPI_sint32, 224},     {CMPI_sint64, 240},
               {CMPI_instance, 4096},  {CMPI_ref, 4352},       {CMPI_args, 4608},
               {CMPI_string, 5632},    {CMPI_chars, 5888},     {CMPI_dateTime, 6144},
               {CMPI_ARRAY, 8192},     {CMPI_uint8A, 8320},    {CMPI_uint16A, 8336},
               {CMPI_uint32A, 8352},   {CMPI_real32A, 8200},   {CMPI_instanceA, 12288},
               {CMPI_refA, 12544},     {CMPI_stringA, 13824},  {CMPI_charsA, 14080},
               {CMPI_nullValue, 256},  {CMPI_keyValue, 512},   {CMPI_notFound, 1024},
               {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, 16}, {CMPI_RC_ERR_INVALID_HANDLE, 60}};
  for (const auto& c : codes) EXPECT_EQ(c.code, c.expected);
}

// Sets one property of each kind, reads them back, then covers missing names, positions and
// replacement.
TEST_F(BrokerObjects, InstancePropertiesKeepTypeAndValue) {
  CMPIObjectPath* op = CMNewObjectPath(mb, "root/qvu", "QVU_X", nullptr);
  CMPIInstance* inst = CMNewInstance(mb, op, nullptr);
  // The unsigned values lie beyond the signed range of their width, so a wrong sign or a narrower
  // store shows up: 200 read as a signed 8-bit number would be -56.
  CMPIUint8 u8 = 200;
  CMPIUint16 u16 = 65535;
  CMPIUint32 u32 = 4000000000u;
  CMPIUint64 u64 = 18446744073709551615ull;
  CMPISint64 s64 = -5;
  // 1.5 has an exact binary form, so the later check can compare for equality.
  CMPIReal32 r32 = 1.5f;
  CMPIBoolean b = 1;
  CMSetProperty(inst, "U8", &u8, CMPI_uint8);
  CMSetProperty(inst, "U16", &u16, CMPI_uint16);
  CMSetProperty(inst, "U32", &u32, CMPI_uint32);
  CMSetProperty(inst, "U64", &u64, CMPI_uint64);
  CMSetProperty(inst, "S64", &s64, CMPI_sint64);
  CMSetProperty(inst, "R32", &r32, CMPI_real32);
  CMSetProperty(inst, "B", &b, CMPI_boolean);
  // For CMPI_chars the text pointer itself is the value argument; for CMPI_string below it is the
  // address of the CMPIString pointer.
  CMSetProperty(inst, "Chars", "text", CMPI_chars);
  CMPIString* s = CMNewString(mb, "str", nullptr);
  CMSetProperty(inst, "Str", &s, CMPI_string);
  // A null value pointer still creates the property, which therefore counts among the ten.
  CMSetProperty(inst, "Null", nullptr, CMPI_uint32);

  CMPIStatus rc{};
  EXPECT_EQ(CMGetPropertyCount(inst, nullptr), 10u);
  CMPIData d = CMGetProperty(inst, "u8", &rc);  // names compare without case
  EXPECT_EQ(rc.rc, CMPI_RC_OK);
  EXPECT_EQ(d.type, CMPI_uint8);
  EXPECT_EQ(d.value.uint8, 200);
  EXPECT_EQ(CMGetProperty(inst, "U16", nullptr).value.uint16, 65535);
  EXPECT_EQ(CMGetProperty(inst, "U32", nullptr).value.uint32, 4000000000u);
  EXPECT_EQ(CMGetProperty(inst, "U64", nullptr).value.uint64, u64);
  EXPECT_EQ(CMGetProperty(inst, "S64", nullptr).value.sint64, -5);
  EXPECT_EQ(CMGetProperty(inst, "R32", nullptr).value.real32, 1.5f);
  EXPECT_EQ(CMGetProperty(inst, "B", nullptr).value.boolean, 1);
  d = CMGetProperty(inst, "Chars", nullptr);
  EXPECT_EQ(d.type, CMPI_chars);  // chars stay chars: readers may tell them from strings
  EXPECT_STREQ(d.value.chars, "text");
  d = CMGetProperty(inst, "Str", nullptr);
  EXPECT_EQ(d.type, CMPI_string);
  EXPECT_EQ(Str(d.value.string), "str");
  EXPECT_NE(d.value.string, s);  // the instance keeps its own copy
  d = CMGetProperty(inst, "Null", nullptr);
  // The declared type survives without a value, so a reader can tell a null number from a null
  // string.
  EXPECT_EQ(d.type, CMPI_uint32);
  EXPECT_TRUE(CMIsNullValue(d));

  // A missing property is reported twice, in the status and in the state bit CMPI_notFound.
  // Callers that pass no status can still tell it from a property that is null.
  d = CMGetProperty(inst, "Missing", &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  EXPECT_TRUE(d.state & CMPI_notFound);

  CMPIString* name = nullptr;
  // Positions count from 0 in the order of setting: U8 is 0, B is 6, and so Chars is 7.
  d = CMGetPropertyAt(inst, 7, &name, &rc);
  EXPECT_EQ(Str(name), "Chars");
  // The last of ten properties is at position 9, so 10 is the first one refused.
  CMGetPropertyAt(inst, 10, &name, &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);

  // Setting again replaces the value and its type.
  CMSetProperty(inst, "U8", "now text", CMPI_chars);
  EXPECT_EQ(CMGetProperty(inst, "U8", nullptr).type, CMPI_chars);
  // Still ten, which shows that the second set replaced U8 and did not append another property of
  // that name.
  EXPECT_EQ(CMGetPropertyCount(inst, nullptr), 10u);
}

// Covers null handles, null arguments and unknown type codes, each of which must come back as a
// status.
TEST_F(BrokerObjects, InvalidHandlesAndTypesAreRefused) {
  CMPIStatus rc{};
  CMPIInstance empty{nullptr, nullptr};
  CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "C", nullptr), nullptr);
  // The macro calls through the object's function table, so the empty instance borrows a real one.
  // That way the call reaches the broker's function, and the null handle is what it has to detect.
  empty.ft = inst->ft;
  CMGetProperty(&empty, "x", &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_HANDLE);
  CMPIUint32 v = 1;
  // The type is checked when a property is set and again when an array is made, with the same
  // error code from both.
  EXPECT_EQ(CMSetProperty(inst, "x", &v, 0x7777).rc, CMPI_RC_ERR_INVALID_DATA_TYPE);
  // A null object path is treated like a null handle, and no instance is made.
  EXPECT_EQ(CMNewInstance(mb, nullptr, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_HANDLE);
  EXPECT_EQ(CMNewArray(mb, 2, 0x7777, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_DATA_TYPE);
}

// Covers size, element types, the conversion between strings and chars, and the copying of arrays
// into instances.
TEST_F(BrokerObjects, ArraysHoldTypedElements) {
  CMPIArray* a = CMNewArray(mb, 3, CMPI_uint16, nullptr);
  EXPECT_EQ(CMGetArrayCount(a, nullptr), 3u);
  EXPECT_EQ(CMGetArrayType(a, nullptr), CMPI_uint16);
  EXPECT_TRUE(CMIsNullValue(CMGetArrayElementAt(a, 0, nullptr)));  // unset elements are null
  CMPIUint16 v = 7;
  EXPECT_EQ(CMSetArrayElementAt(a, 1, &v, CMPI_uint16).rc, CMPI_RC_OK);
  EXPECT_EQ(CMGetArrayElementAt(a, 1, nullptr).value.uint16, 7);
  CMPIUint32 wide = 1;
  // The value 1 would fit into 16 bits, but the types are compared, not the values.
  EXPECT_EQ(CMSetArrayElementAt(a, 0, &wide, CMPI_uint32).rc, CMPI_RC_ERR_TYPE_MISMATCH);
  // Indexes 0 to 2 exist in an array of three; writing at 3 does not extend it.
  EXPECT_EQ(CMSetArrayElementAt(a, 3, &v, CMPI_uint16).rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  CMPIStatus rc{};
  CMGetArrayElementAt(a, 3, &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);

  // String arrays accept chars elements and chars arrays accept strings.
  CMPIArray* strings = CMNewArray(mb, 1, CMPI_string, nullptr);
  // The element takes the type of the array, so what goes in as chars is read back as CMPI_string.
  CMSetArrayElementAt(strings, 0, "abc", CMPI_chars);
  CMPIData e = CMGetArrayElementAt(strings, 0, nullptr);
  EXPECT_EQ(e.type, CMPI_string);
  EXPECT_EQ(Str(e.value.string), "abc");
  CMPIArray* chars = CMNewArray(mb, 1, CMPI_chars, nullptr);
  CMPIString* s = CMNewString(mb, "xyz", nullptr);
  // The other direction: the address of a string pointer goes in, and plain characters come out.
  CMSetArrayElementAt(chars, 0, &s, CMPI_string);
  EXPECT_STREQ(CMGetArrayElementAt(chars, 0, nullptr).value.chars, "xyz");

  // An array set on an instance is copied; changing the original does not reach it.
  CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "C", nullptr), nullptr);
  CMSetProperty(inst, "Levels", &a, CMPI_uint16A);
  v = 9;
  // The original now holds 9 at index 1, while the property must still show the 7 it held when it
  // was set.
  CMSetArrayElementAt(a, 1, &v, CMPI_uint16);
  CMPIData d = CMGetProperty(inst, "Levels", nullptr);
  EXPECT_EQ(d.type, CMPI_uint16A);
  EXPECT_TRUE(CMIsArray(d));
  EXPECT_EQ(CMGetArrayElementAt(d.value.array, 1, nullptr).value.uint16, 7);
  // A null array (e.g. one that could not be made) is a null property of the array type.
  CMPIArray* none = nullptr;
  // The address passed is valid, but the array pointer stored there is null. This differs from a
  // null value argument, yet it must also give a null property.
  CMSetProperty(inst, "None", &none, CMPI_uint8A);
  d = CMGetProperty(inst, "None", nullptr);
  EXPECT_EQ(d.type, CMPI_uint8A);
  EXPECT_TRUE(CMIsNullValue(d));
}

// Small arenas are scanned, large ones indexed: either way each object still held is destroyed
// once when the arena ends, a forgotten one never, and a second adoption changes nothing.
TEST(BrokerArena, HeldObjectsAreDestroyedOnceWhateverTheSize) {
  // Static, so that the destroyer below can reach it without a capture.
  static std::vector<int> destroyed;
  // Each adopted pointer leads to an int holding its own index, which tells the destroyer which
  // counter to raise.
  const cmpibroker::Destroyer count = [](void* p) { ++destroyed[static_cast<size_t>(*static_cast<int*>(p))]; };
  for (const int n : {3, 32, 33, 100}) {
    // Sized in full before adoption, since growing would move the elements and leave the arena
    // with stale pointers. It is also declared outside the arena's block, because the destroyer
    // reads the ids when the arena ends.
    std::vector<int> ids(static_cast<size_t>(n));
    destroyed.assign(ids.size(), 0);
    {
      // The inner block ends the arena before the counters are checked.
      cmpibroker::Arena arena;
      for (int i = 0; i < n; ++i) {
        ids[static_cast<size_t>(i)] = i;
        arena.Adopt(&ids[static_cast<size_t>(i)], count);
      }
      // Adopting the first pointer again must leave the size at n; a second entry would destroy
      // the object twice.
      arena.Adopt(&ids[0], count);
      EXPECT_EQ(arena.Size(), ids.size()) << n;
      // Every third object forgotten, first and last among them, in an order unlike adoption.
      size_t forgotten = 0;
      for (int i = n - 1; i >= 0; --i) {
        // Keeps the multiples of 3 and the last index. For n = 32 these are 0, 3, ... 30 and 31,
        // so 12 objects are forgotten and 20 remain.
        if (i % 3 != 0 && i != n - 1) continue;
        EXPECT_TRUE(arena.Forget(&ids[static_cast<size_t>(i)])) << n << " " << i;
        // The entry is gone after the first call, so forgetting it again must report false.
        EXPECT_FALSE(arena.Forget(&ids[static_cast<size_t>(i)])) << n << " " << i;
        ++forgotten;
      }
      EXPECT_EQ(arena.Size(), ids.size() - forgotten) << n;
    }
    for (int i = 0; i < n; ++i) {
      // Uses the same condition as the loop that forgets: forgotten objects expect 0, the others
      // exactly 1. A count of 2 would mean a double destruction.
      const int expected = (i % 3 == 0 || i == n - 1) ? 0 : 1;
      EXPECT_EQ(destroyed[static_cast<size_t>(i)], expected) << n << " " << i;
    }
  }
}

// Checks the two ways an object departs from the lifetime of its call: a clone lasts longer, a
// released object ends sooner.
TEST_F(BrokerObjects, ClonesOutliveTheCallAndReleaseFreesEarly) {
  CMPIInstance* clone = nullptr;
  {
    // Nested inside the fixture's scope. New objects go into this inner arena until the block
    // ends.
    cmpibroker::CallScope call;
    CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "C", nullptr), nullptr);
    CMSetProperty(inst, "Name", "kept", CMPI_chars);
    // The object path and the instance make two; the check allows for more, so it does not depend
    // on helper objects the broker may add.
    EXPECT_GE(call.arena().Size(), 2u);
    // Taken while the original is alive and used after the block, when the original has been freed
    // with its arena.
    clone = CMClone(inst, nullptr);
    // Releasing an arena object removes it from the arena at once.
    const size_t before = call.arena().Size();
    CMPIString* s = CMNewString(mb, "temp", nullptr);
    EXPECT_EQ(call.arena().Size(), before + 1);
    EXPECT_EQ(CMRelease(s).rc, CMPI_RC_OK);
    // Back to the earlier size, so the arena no longer holds the string and will not free it a
    // second time.
    EXPECT_EQ(call.arena().Size(), before);
  }
  // Stops the test here if cloning failed, since the next line goes through the pointer.
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(CMGetProperty(clone, "Name", nullptr).value.chars, "kept");
  // The clone outlived the scope it was made in, so whoever holds it must release it.
  EXPECT_EQ(CMRelease(clone).rc, CMPI_RC_OK);
}

// Covers key lookup, the text form of a path, and copying between paths.
TEST_F(BrokerObjects, ObjectPathKeysAndText) {
  CMPIObjectPath* op = CMNewObjectPath(mb, "root/qvu", "QVU_X", nullptr);
  // The key value contains a quotation mark, so that the text form has to escape it.
  CMAddKey(op, "Name", "a\"b", CMPI_chars);
  CMPIUint16 n = 3;
  CMAddKey(op, "Number", &n, CMPI_uint16);
  CMPIBoolean b = 0;
  CMAddKey(op, "Flag", &b, CMPI_boolean);
  EXPECT_EQ(CMGetKeyCount(op, nullptr), 3u);
  CMPIData d = CMGetKey(op, "name", nullptr);
  // Data read from a path carries the key bit in its state, which tells it from an ordinary
  // property value.
  EXPECT_TRUE(CMIsKeyValue(d));
  EXPECT_STREQ(d.value.chars, "a\"b");
  CMPIStatus rc{};
  CMGetKey(op, "Other", &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  // Keys appear in the order they were added. Text is quoted and its inner quote gets a backslash,
  // while numbers and booleans stand bare.
  EXPECT_EQ(Str(CMObjectPathToString(op, nullptr)),
            "root/qvu:QVU_X.Name=\"a\\\"b\",Number=3,Flag=FALSE");
  // With a host set, the text gains the prefix //host1/ before the namespace; the rest stays the
  // same.
  CMSetHostname(op, "host1");
  EXPECT_EQ(Str(CDToString(mb, op, nullptr)),
            "//host1/root/qvu:QVU_X.Name=\"a\\\"b\",Number=3,Flag=FALSE");

  CMPIObjectPath* other = CMNewObjectPath(mb, "other/ns", "QVU_Y", nullptr);
  CMSetHostAndNameSpaceFromObjectPath(other, op);
  EXPECT_EQ(Str(CMGetNameSpace(other, nullptr)), "root/qvu");
  EXPECT_EQ(Str(CMGetHostname(other, nullptr)), "host1");
  // The class name QVU_Y was not taken over from op, and it matches whatever the case of its
  // letters.
  EXPECT_TRUE(CMClassPathIsA(mb, other, "qvu_y", nullptr));
  EXPECT_TRUE(CDIsOfType(mb, other, "CMPIObjectPath", nullptr));
  EXPECT_EQ(Str(CDGetType(mb, other, nullptr)), "CMPIObjectPath");

  // A reference key holds its own copy of the path.
  CMAddKey(other, "Target", &op, CMPI_ref);
  // Renames the original after it was stored as a key. The key must still show QVU_X, the name at
  // the time of adding.
  CMSetClassName(op, "Changed");
  d = CMGetKey(other, "Target", nullptr);
  EXPECT_EQ(Str(CMGetClassName(d.value.ref, nullptr)), "QVU_X");
}

// An instance's path must agree with its properties, even when the path it was made from held
// another key value.
TEST_F(BrokerObjects, InstancePathFollowsKeyProperties) {
  CMPIObjectPath* op = CMNewObjectPath(mb, "root/qvu", "QVU_X", nullptr);
  CMAddKey(op, "InstanceID", "old", CMPI_chars);
  CMPIInstance* inst = CMNewInstance(mb, op, nullptr);
  // Setting the property whose name matches a key overrides the "old" that came with the path.
  CMSetProperty(inst, "InstanceID", "new", CMPI_chars);
  CMPIObjectPath* got = CMGetObjectPath(inst, nullptr);
  EXPECT_STREQ(CMGetKey(got, "InstanceID", nullptr).value.chars, "new");
  // The namespace is not a key, so it still comes from the path the instance was made from.
  EXPECT_EQ(Str(CMGetNameSpace(got, nullptr)), "root/qvu");
}

// The filter works on properties already present as well as on those set afterwards.
TEST_F(BrokerObjects, PropertyFilterKeepsListedAndKeyProperties) {
  CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "C", nullptr), nullptr);
  CMSetProperty(inst, "Id", "1", CMPI_chars);
  CMSetProperty(inst, "A", "a", CMPI_chars);
  CMSetProperty(inst, "B", "b", CMPI_chars);
  // Both lists end with a null pointer, as no length is passed. The lower-case "a" must match the
  // property "A".
  const char* props[] = {"a", nullptr};
  const char* keys[] = {"Id", nullptr};
  CMSetPropertyFilter(inst, props, keys);
  CMSetProperty(inst, "C", "c", CMPI_chars);  // ignored: not in the filter
  // Id stays through the key list and A through the property list. B was removed when the filter
  // was applied, and C was not accepted after it.
  EXPECT_EQ(CMGetPropertyCount(inst, nullptr), 2u);
  CMPIStatus rc{};
  CMGetProperty(inst, "B", &rc);
  // A filtered property reads as missing, not as null.
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  CMGetProperty(inst, "C", &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  EXPECT_STREQ(CMGetProperty(inst, "Id", nullptr).value.chars, "1");
}

// Arguments and context entries follow the same rules for names, types and nulls as properties do.
TEST_F(BrokerObjects, ArgsAndContexts) {
  CMPIArgs* args = CMNewArgs(mb, nullptr);
  CMPIUint16 n = 5;
  CMAddArg(args, "Number", &n, CMPI_uint16);
  CMAddArg(args, "Text", "hello", CMPI_chars);
  // An argument may have neither value nor type; it still counts and can be found by name.
  CMAddArg(args, "Nothing", nullptr, CMPI_null);
  EXPECT_EQ(CMGetArgCount(args, nullptr), 3u);
  EXPECT_EQ(CMGetArg(args, "NUMBER", nullptr).value.uint16, 5);
  CMPIData nothing = CMGetArg(args, "Nothing", nullptr);
  EXPECT_EQ(nothing.type, CMPI_null);
  EXPECT_TRUE(CMIsNullValue(nothing));
  CMPIStatus rc{};
  CMGetArg(args, "Missing", &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  CMPIString* name = nullptr;
  EXPECT_STREQ(CMGetArgAt(args, 1, &name, nullptr).value.chars, "hello");
  EXPECT_EQ(Str(name), "Text");

  // The context is built as for a provider call, with the user name and the initial namespace.
  const CMPIContext* ctx = cmpibroker::NewCallContext("alice", "root/qvu");
  // The count already includes the two entries read below, before anything is added by hand.
  EXPECT_EQ(CMGetContextEntryCount(ctx, nullptr), 3u);
  CMPIData who = CMGetContextEntry(ctx, CMPIPrincipal, nullptr);
  EXPECT_EQ(who.type, CMPI_string);
  EXPECT_EQ(Str(who.value.string), "alice");
  EXPECT_EQ(Str(CMGetContextEntry(ctx, CMPIInitNameSpace, nullptr).value.string), "root/qvu");
  CMPIUint32 flags = CMPI_FLAG_DeepInheritance;
  // The flags then read back as 2, the value of CMPI_FLAG_DeepInheritance.
  CMAddContextEntry(ctx, CMPIInvocationFlags, &flags, CMPI_uint32);
  EXPECT_EQ(CMGetContextEntry(ctx, CMPIInvocationFlags, nullptr).value.uint32, 2u);
  CMPIContext* copy = CMClone(ctx, nullptr);
  EXPECT_EQ(Str(CMGetContextEntry(copy, CMPIPrincipal, nullptr).value.string), "alice");
  // Clones are released by hand, unlike the context they were taken from.
  CMRelease(copy);
}

// Each row goes from text to binary and back to text; malformed rows must be refused.
TEST_F(BrokerObjects, DateTimeTextAndBinary) {
  const struct {
    const char* text;
    bool valid;
    // Microseconds since 1970 in UTC, or the length of an interval. The offset is in minutes:
    // 05:04:05 at +120 and 01:04:05 at -120 are both 03:04:05 UTC and share one value. The longest
    // interval, 99999999 days 23:59:59.999999, still fits in 64 bits.
    CMPIUint64 binary;
    // The separator before the last three digits decides this: a colon marks an interval, a plus
    // or minus sign a moment.
    bool interval;
    const char* utcText;  // the text of the same moment made from its binary value
  } cases[] = {
      {"19700101000000.000000+000", true, 0, false, "19700101000000.000000+000"},
      {"20240102030405.123456+000", true, 1704164645123456ull, false,
       "20240102030405.123456+000"},
      {"20240102050405.123456+120", true, 1704164645123456ull, false,
       "20240102030405.123456+000"},
      {"20240102010405.123456-120", true, 1704164645123456ull, false,
       "20240102030405.123456+000"},
      {"20240229000000.000000+000", true, 1709164800000000ull, false,
       "20240229000000.000000+000"},
      {"00000000000500.000000:000", true, 300000000ull, true, "00000000000500.000000:000"},
      {"00000365000000.000000:000", true, 31536000000000ull, true, "00000365000000.000000:000"},
      {"99999999235959.999999:000", true, 8639999999999999999ull, true,
       "99999999235959.999999:000"},
      {"20230229000000.000000+000", false, 0, false, ""},  // no 29 February in 2023
      {"20241301000000.000000+000", false, 0, false, ""},
      {"20240101240000.000000+000", false, 0, false, ""},
      {"2024010100000.000000+000", false, 0, false, ""},
      {"20240101000000,000000+000", false, 0, false, ""},
      {"20240101000000.000000*000", false, 0, false, ""},
      {"0000000000050a.000000:000", false, 0, false, ""},
      {"00000000000500.000000:001", false, 0, false, ""},
  };
  for (const auto& c : cases) {
    // Adds the row's text to failure messages, since all rows share the same checks.
    SCOPED_TRACE(c.text);
    CMPIStatus rc{};
    CMPIDateTime* dt = CMNewDateTimeFromChars(mb, c.text, &rc);
    // The refused rows include month 13, hour 24, a text one character short, a comma for the
    // point, a wrong sign, a letter among the digits, and an interval whose last three digits are
    // not 000.
    if (!c.valid) {
      EXPECT_EQ(dt, nullptr);
      EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_PARAMETER);
      continue;
    }
    // Ends the whole test, later rows included, because the following checks need the object.
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(CMGetBinaryFormat(dt, nullptr), c.binary);
    EXPECT_EQ(CMIsInterval(dt, nullptr) != 0, c.interval);
    EXPECT_EQ(Str(CMGetStringFormat(dt, nullptr)), c.text);  // the original text is kept
    // The binary value does not carry the offset, so text made from it is in UTC. The +120 row
    // therefore comes back two hours earlier with +000.
    CMPIDateTime* fromBinary = CMNewDateTimeFromBinary(mb, c.binary, c.interval, nullptr);
    EXPECT_EQ(Str(CMGetStringFormat(fromBinary, nullptr)), c.utcText);
  }
  CMPIDateTime* now = CMNewDateTime(mb, nullptr);
  // The bound is a moment in November 2023 in microseconds. A clock value in seconds or
  // milliseconds would fall far below it.
  EXPECT_GT(CMGetBinaryFormat(now, nullptr), 1700000000000000ull);
  EXPECT_FALSE(CMIsInterval(now, nullptr));
}

// Covers the macros that build a status, and the null checks inside them.
TEST_F(BrokerObjects, StatusMacrosCarryMessages) {
  // The macro contains a return statement, so it needs a function of its own that returns
  // CMPIStatus; the lambda provides one.
  auto fail = []() -> CMPIStatus { CMReturnWithChars(mb, CMPI_RC_ERR_NOT_FOUND, "gone"); };
  CMPIStatus st = fail();
  EXPECT_EQ(st.rc, CMPI_RC_ERR_NOT_FOUND);
  EXPECT_EQ(Str(st.msg), "gone");
  CMPIStatus set{};
  CMSetStatusWithChars(mb, &set, CMPI_RC_ERR_FAILED, "broken");
  EXPECT_EQ(set.rc, CMPI_RC_ERR_FAILED);
  EXPECT_EQ(Str(set.msg), "broken");
  // The cast gives the null pointer a type, without which the macro's member accesses would not
  // compile.
  CMSetStatus(static_cast<CMPIStatus*>(nullptr), CMPI_RC_OK);  // a null status is skipped
  // The pointer itself is compared first, so a null object is recognised without reading its
  // handle.
  EXPECT_TRUE(CMIsNullObject(static_cast<CMPIInstance*>(nullptr)));
}

// This broker refuses calls from a provider back into it, and each kind of call must say so in its
// own way.
TEST_F(BrokerObjects, UpCallsAreNotSupported) {
  CMPIStatus rc{};
  const CMPIContext* ctx = cmpibroker::NewCallContext("root", "root/qvu");
  CMPIObjectPath* op = CMNewObjectPath(mb, "root/qvu", "QVU_X", nullptr);
  // Calls that return a pointer give null and report through rc; the delete below has no rc and
  // returns its status directly.
  EXPECT_EQ(CBEnumInstanceNames(mb, ctx, op, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NOT_SUPPORTED);
  EXPECT_EQ(CBDeleteInstance(mb, ctx, op).rc, CMPI_RC_ERR_NOT_SUPPORTED);
  CMPIData d = CBInvokeMethod(mb, ctx, op, "M", nullptr, nullptr, &rc);
  // A call that returns data by value has no null pointer to give, so the null state bit marks the
  // empty result.
  EXPECT_TRUE(CMIsNullValue(d));
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NOT_SUPPORTED);
}

// Follows items from a provider's result into an enumeration, and from there into an array.
TEST_F(BrokerObjects, EnumerationWalksItsItemsAndResultSinkCollects) {
  cmpibroker::ResultSink sink;
  CMPIUint32 a = 1, b = 2;
  CMReturnData(sink.cmpi(), &a, CMPI_uint32);
  CMReturnData(sink.cmpi(), &b, CMPI_uint32);
  CMReturnDone(sink.cmpi());
  // Done is a separate mark from the items, set by CMReturnDone.
  EXPECT_TRUE(sink.done());
  ASSERT_EQ(sink.items().size(), 2u);

  // The enumeration belongs to the fixture's arena, so it needs no release. The macros work on its
  // interface part, the cmpi member.
  CMPIEnumeration* en = &cmpibroker::MakeEnumeration(sink.items(), cmpibroker::CurrentArena())->cmpi;
  std::vector<CMPIUint32> seen;
  while (CMHasNext(en, nullptr)) seen.push_back(CMGetNext(en, nullptr).value.uint32);
  EXPECT_EQ(seen, (std::vector<CMPIUint32>{1, 2}));
  CMPIStatus rc{};
  CMGetNext(en, &rc);
  // Reading past the end gives an error status, not a repeat of the last item.
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NOT_FOUND);
  CMPIArray* all = CMToArray(en, nullptr);
  // The walk has already reached the end, yet the array holds both items, so the conversion does
  // not depend on the current position.
  EXPECT_EQ(CMGetArrayCount(all, nullptr), 2u);
}

}  // namespace
