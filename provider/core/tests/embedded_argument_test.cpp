// Embedded-instance arguments as a CIM server hands them over: text or decoded instance, scalar or
// array, read alike; anything else refused with its reason noted for the call.
#include <gtest/gtest.h>

#include "provider/core/embedded_argument.h"
#include "provider/core/embedded_instance.h"
#include "provider/core/tests/cmpi_helpers.h"

namespace {

using QString = QarnStringT<char>;
using cmpitest::B;

// Builds the one instance the cases share, with a boolean, a uint16 array and a string, so a read
// has to carry a scalar, an array and text across. Only the boolean varies, which lets a caller
// tell two instances apart.
CMPIInstance* Privilege(bool granted) {
    CMPIInstance* inst = B()->eft->newInstance(B(), cmpitest::Path("CIM_Privilege"), nullptr);
    CMPIValue v{};
    v.boolean = granted;
    inst->ft->setProperty(inst, "PrivilegeGranted", &v, CMPI_boolean);
    CMPIArray* activities = B()->eft->newArray(B(), 2, CMPI_uint16, nullptr);
    for (CMPICount i = 0; i < 2; ++i) {
        // Gives 5 for element 0 and 7 for element 1, the pair the test expects to read back.
        v.uint16 = static_cast<CMPIUint16>(5 + 2 * i);
        activities->ft->setElementAt(activities, i, &v, CMPI_uint16);
    }
    // CMPIValue is a union, so this overwrites the last number stored in v. Each value has to be
    // handed over, with the type naming its member, before the next one is assigned.
    v.array = activities;
    inst->ft->setProperty(inst, "Activities", &v, CMPI_uint16A);
    v.string = B()->eft->newString(B(), "Record Log", nullptr);
    inst->ft->setProperty(inst, "Note", &v, CMPI_string);
    return inst;
}

// Wraps a single named argument the way a method call carries it. A null v makes an argument that
// is present but has no value, which the test uses as one form of absent.
CMPIArgs* Args(const char* name, const CMPIValue* v, CMPIType type) {
    CMPIArgs* args = B()->eft->newArgs(B(), nullptr);
    args->ft->addArg(args, name, v, type);
    return args;
}

// Makes an array argument named Privileges from fill(i), called with i from 0 to n - 1. Fill must
// set the union member that matches element, since the same type is passed on to setElementAt.
template <typename Fill>
CMPIArgs* ArrayArg(CMPIType element, CMPICount n, Fill fill) {
    CMPIArray* a = B()->eft->newArray(B(), n, element, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIValue v = fill(i);
        a->ft->setElementAt(a, i, &v, element);
    }
    CMPIValue v{};
    v.array = a;
    // The array flag is added to the element type, so CMPI_uint16 goes in as CMPI_uint16A.
    return Args("Privileges", &v, element | CMPI_ARRAY);
}

TEST(EmbeddedArgument, TextAndInstanceReadAlikeAndTheRestIsRefusedWithItsReason) {
    cmpibroker::CallScope scope;
    QString refusal;
    // Taking a refusal also clears it, so anything noted earlier is dropped here and cannot be
    // mistaken for one of this test's own.
    TakeArgumentRefusal(refusal);

    // The instance a server decoded reads as the text a client would have sent.
    std::vector<QString> texts;
    // Element 0 is granted and element 1 is not, so texts[0] and texts[1] differ and a swapped
    // order would show.
    CMPIArgs* decoded = ArrayArg(CMPI_instance, 2, [](CMPICount i) {
        CMPIValue v{};
        v.inst = Privilege(i == 0);
        return v;
    });
    ASSERT_EQ(ReadEmbeddedArgument(decoded, "Privileges", "CIM_Privilege", texts), EmbeddedArgument::Read);
    ASSERT_EQ(texts.size(), 2u);
    const VyxCIMEmbeddedInstance first(texts[0]);
    QString cls, note;
    bool granted = false;
    std::vector<unsigned short> activities;
    EXPECT_TRUE(first.getClassName(cls) && cls == "CIM_Privilege");
    EXPECT_TRUE(first.getProperty("PrivilegeGranted", granted) && granted);
    EXPECT_TRUE(first.getProperty("Activities", activities));
    EXPECT_EQ(activities, (std::vector<unsigned short>{5, 7}));
    EXPECT_TRUE(first.getProperty("Note", note) && note == "Record Log");

    // The same as text, element by element.
    std::vector<QString> again;
    CMPIArgs* plain = ArrayArg(CMPI_string, 2, [&](CMPICount i) {
        CMPIValue v{};
        v.string = B()->eft->newString(B(), texts[i].c_str(), nullptr);
        return v;
    });
    ASSERT_EQ(ReadEmbeddedArgument(plain, "Privileges", "CIM_Privilege", again), EmbeddedArgument::Read);
    EXPECT_EQ(again, texts);
    EXPECT_FALSE(TakeArgumentRefusal(refusal));

    // A scalar: an instance, or absent when not given or null.
    CMPIValue one{};
    // Same content as element 1 of the decoded array, which is why the text read from it can be
    // compared with texts[1] below.
    one.inst = Privilege(false);
    QString text;
    EXPECT_EQ(ReadEmbeddedArgument(Args("Privileges", &one, CMPI_instance), "Privileges", "CIM_Privilege", text),
              EmbeddedArgument::Read);
    EXPECT_EQ(text, VyxCIMEmbeddedInstance(texts[1]).ToString());
    EXPECT_EQ(ReadEmbeddedArgument(B()->eft->newArgs(B(), nullptr), "Privileges", "CIM_Privilege", text),
              EmbeddedArgument::Absent);
    EXPECT_EQ(ReadEmbeddedArgument(Args("Privileges", nullptr, CMPI_string), "Privileges", "CIM_Privilege", text),
              EmbeddedArgument::Absent);
    EXPECT_FALSE(TakeArgumentRefusal(refusal));

    // Given but unreadable: refused, the first reason of the call kept.
    const struct {
        CMPIArgs* args;
        // Picks the overload: the vector of texts when true, the single text when false. The last
        // two rows choose the one that does not fit their argument's shape.
        bool array;
        // Element positions in the reason count from one: the null that fill returns for i = 1 is
        // reported as element 2.
        const char* reason;
    } refused[] = {
        {ArrayArg(CMPI_uint16, 1, [](CMPICount) { CMPIValue v{}; v.uint16 = 5; return v; }), true,
         "Privileges element 1 is neither an instance nor the CIM-XML text of one (an embedded CIM_Privilege instance is expected)"},
        {ArrayArg(CMPI_instance, 2, [](CMPICount i) { CMPIValue v{}; v.inst = i ? nullptr : Privilege(true); return v; }),
         true, "Privileges element 2 is null (an embedded CIM_Privilege instance is expected)"},
        {Args("Privileges", &one, CMPI_instance), true,
         "Privileges is one value where an array is expected (an embedded CIM_Privilege instance is expected)"},
        {decoded, false, "Privileges is an array where one instance is expected (an embedded CIM_Privilege instance is expected)"},
    };
    for (const auto& r : refused) {
        const EmbeddedArgument got = r.array ? ReadEmbeddedArgument(r.args, "Privileges", "CIM_Privilege", texts)
                                             : ReadEmbeddedArgument(r.args, "Privileges", "CIM_Privilege", text);
        EXPECT_EQ(got, EmbeddedArgument::Unreadable) << r.reason;
        // Has to be taken in each round: the first reason is the one kept, so one left behind
        // would stand in for the next row's.
        ASSERT_TRUE(TakeArgumentRefusal(refusal)) << r.reason;
        EXPECT_STREQ(refusal.c_str(), r.reason);
    }
    EXPECT_FALSE(TakeArgumentRefusal(refusal));
}

}  // namespace
