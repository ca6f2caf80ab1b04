#pragma once
// The persisted links of the diagnostic records: CIM_LogManagesRecord, CIM_RecordAppliesToElement
// and CIM_CorrespondingSettingsRecord. One class serves the three; a shape says per class which
// saved fields build which end.
#include "provider/core/association.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace diag {

// The kind of record at a record end.
enum RECORD_TYPE_T : std::uint32_t {
    RT_None = 0,
    RT_Setting = 1,
    RT_Service = 2,
    RT_Completion = 3,
    RT_CableCompletion = 4,
};
// The record class of a kind; "" outside 1-4.
const char* GetClassName(RECORD_TYPE_T type);
// The classes a record end of that kind also answers to.
const std::vector<const char*>& RecordBaseClasses(RECORD_TYPE_T type);

struct LinkShape {
    struct End {
        const char* role;
        const char* fixedClass;  // null: the class of the record kind (classField < 0) or a saved field
        int classField;
        unsigned keyField;
    };
    const char* mofClass;
    const char* collectionFile;
    unsigned fieldCount;  // saved strings before the record kind
    End ends[2];
    // Saved fields holding record ids that must name a live record, with the kind each has
    // (RT_None: the link's own kind).
    struct RecordRef {
        unsigned field;
        RECORD_TYPE_T kind;
    } records[2];
    unsigned recordCount;
    RECORD_TYPE_T lowestKind;  // the lowest kind a link of this class may name
};
extern const LinkShape kLogManagesRecord;
extern const LinkShape kRecordAppliesToElement;
extern const LinkShape kCorrespondingSettingsRecord;

class VyxCIMRecordLink : public VyxCIMAssociation {
public:
    static constexpr std::uint32_t kClassVersion = 101;

    VyxCIMRecordLink(const LinkShape& shape, std::vector<QarnString> fields, RECORD_TYPE_T type);

    const QarnString& Field(unsigned i) const { return mFields[i]; }
    RECORD_TYPE_T GetRecordType() const { return mType; }

    const char* GetMofClassName() override { return mShape.mofClass; }
    int Serialize() override;
    using VyxCIMAssociation::Serialize;
    int Deserialize(QarnString* payload) override;
    bool IsExpired() override;
    // The records it names, by kind and key (a kind outside the records' names none).
    std::vector<std::pair<RECORD_TYPE_T, QarnString>> Records() const;
    std::uint32_t GetClassVersion() override { return kClassVersion; }
    void PrintMemory(const char* indent) override;

private:
    // Sets both ends and exactly their base classes from the saved fields.
    void BuildEnds();

    const LinkShape& mShape;
    std::vector<QarnString> mFields;
    RECORD_TYPE_T mType;
};

class RecordLinkCollection : public VyxCIMProviderOwnedInstances {
public:
    explicit RecordLinkCollection(const LinkShape& shape) : mShape(shape) {}
    const char* GetMofClassName() override { return mShape.mofClass; }
    const char* GetCollectionFile() override { return mShape.collectionFile; }
    VyxCIMClassInstance* CreateContainedInstance() override {
        return new VyxCIMRecordLink(mShape, std::vector<QarnString>(mShape.fieldCount), RT_None);
    }
    // Caller holds mCS (the collection's use): drops the links of the records that left their
    // collections since (each record collection is used first, link before record as everywhere),
    // or answers true for a check of every link the first time.
    bool DropsExpiredOnUse() override;
    // A link leaves with its record (the remover's sweep, after the records').
    Expiry Expires() override { return Expiry::kWithOthers; }

private:
    void IndexFiled(VyxCIMClassInstance* inst) override;

    const LinkShape& mShape;
    // The links by the records they name, (kind, record key) -> link key; an entry whose link is
    // gone stays until its record leaves. Under mCS. (Plain strings: a pair of QarnStrings would
    // compare their text pointers.)
    std::multimap<std::pair<RECORD_TYPE_T, std::string>, QarnString> mByRecord;
};

// Makes a link, writes its file while persist holds, and files it in its collection; false when
// a file of it that was to be kept could not be written (the link is then not filed). Inside a
// LinkStep the link is filed when the step closes.
bool AddLink(const LinkShape& shape, std::vector<QarnString> fields, RECORD_TYPE_T type, bool persist);

// A step of a run (the records it files before its test, the one after): the links of its
// records, each file written and flushed as it is made, are filed together when the step closes,
// each collection's key file taking one append for all of them rather than one (two flushes) per
// link. The records themselves are filed at once, so a link never shows before its record; a
// crash before the close leaves the records without these links, whose files no key file lists
// (the next start sweeps them). One step at a time on a thread.
class LinkStep {
public:
    LinkStep();
    ~LinkStep();
    LinkStep(const LinkStep&) = delete;
    LinkStep& operator=(const LinkStep&) = delete;
    // Files the links made since; false when a key file of them could not be written (the links are
    // held all the same, as an add whose key file failed). Closing again files nothing.
    bool Close();
    // The open step of this thread, null when none.
    static LinkStep* Open();
    void Add(VyxCIMClassInstances* collection, VyxCIMClassInstance* link);

private:
    std::vector<std::pair<VyxCIMClassInstances*, std::vector<VyxCIMClassInstance*>>> mPending;
};

}  // namespace diag
