// The getters and setters that move one management-library record of one function: a table row
// (document name, version word, library call, element writer or reader) per request.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/writer_fields.h"

// How a getter reads "PhyPnpId": with the XML parser (optional), as text (required), or not at all.
enum class PnpInput { Tree, Text, None };

inline QarnStringT<char> DocumentRoot(const char* name, const char* suffix) {
    QarnStringT<char> root(name);
    root += suffix;
    return root;
}

// 0 or 2042: the PnP id of a tree-read document whose root is "<name>_INPUT".
inline int ParsePnpDocument(RequestDocument& doc, const char* document, const char* name, QarnStringT<char>& pnp) {
    if (int rc = doc.Parse(document, DocumentRoot(name, "_INPUT").c_str())) return rc;
    doc.ReadBase64("PhyPnpId", pnp);
    return RR_Success;
}

// Room for a record's element: the largest answers (adapter and firmware records) are 12-13 KB.
constexpr std::size_t kRecordTextRoom = 16 * 1024;

// One record read with one library call (zeroed, version word set once) and written as one
// structure element inside "<name>_OUTPUT".
template <class Record>
class RecordReadImp : public XMLHxapiBaseClassImp {
public:
    using Call = std::uint32_t (*)(std::uint32_t handle, Record* record);
    using Writer = int (*)(xmlTextWriter*, const Record*);
    struct Shape {
        const char* name;
        PnpInput input;
        std::uint32_t version;  // stored in the record's first field
        Call call;
        Writer writer;
        bool busyRetry = false;
    };
    RecordReadImp(XMLHxapiBaseClass* facade, const Shape& shape) : XMLHxapiBaseClassImp(facade), mShape(shape) {
        std::memset(&mRecord, 0, sizeof mRecord);
    }
    using XMLHxapiBaseClassImp::ParseInputXML;

    int ParseInputXML(const char* document) override {
        switch (mShape.input) {
        case PnpInput::None: return RR_Success;
        case PnpInput::Text:
            return ParseInputXML(document, DocumentRoot(mShape.name, "_INPUT").c_str(), "PhyPnpId", mPhyPnpId, true);
        case PnpInput::Tree: break;
        }
        RequestDocument doc;
        return ParsePnpDocument(doc, document, mShape.name, mPhyPnpId);
    }

    int ExecuteMethod() override {
        const std::uint32_t handle = mShape.input == PnpInput::None ? 0 : gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
        std::memset(&mRecord, 0, sizeof mRecord);
        mRecord.version = static_cast<decltype(mRecord.version)>(mShape.version);
        const auto call = [&] { return static_cast<int>(mShape.call(handle, &mRecord)); };
        return mShape.busyRetry ? CallWithBusyRetry(call) : call();
    }

    int ConstructOutputXML(QarnStringT<char>& response) override {
        // A record's element is text before the writer ever sees it: the document is formed
        // around that text directly when the shape's writer is the record's own.
        TextResponse text(mShape.name, kRecordTextRoom);
        if (AppendRecordText(mShape.writer, text.Content(), &mRecord)) return text.Finish(response);
        return WriteResponse(mShape.name, response, [&](xmlTextWriter* w) { return mShape.writer(w, &mRecord); });
    }

private:
    const Shape& mShape;
    QarnStringT<char> mPhyPnpId;
    Record mRecord;
};

// One record read from the request document (its structure element beside "PhyPnpId") over the
// record the port holds, and handed to one library call; answers with the empty root. A field the
// document leaves out keeps what the port holds: a record started from zero would write a 0
// nobody gave (an account's flags, a port number, a connection count).
template <class Record>
class RecordWriteImp : public XMLHxapiBaseClassImp {
public:
    using Call = std::uint32_t (*)(std::uint32_t handle, Record* record);
    using Reader = int (*)(xmlNode*, Record*);
    // The record's domain, judged against what the port holds (read through the handle): 0, or
    // 2042 with nothing written.
    using Check = int (*)(std::uint32_t handle, const Record& given);
    struct Shape {
        const char* name;
        Reader reader;
        Call call;
        bool locked;               // under the port lock (the locked-setter shape)
        std::uint32_t version = 0; // nonzero: replaces the document's version word
        bool busyRetry = false;
        Check check = nullptr;
        std::uint16_t number = 0;  // the request, whose declaration (FieldsOfWriter) the document keeps
        Call get = nullptr;        // reads the record the port holds (its version word preset)
        std::uint32_t heldVersion = 0;
        const qvu::structs::RecordTable* table = nullptr;  // the record's element form
    };
    RecordWriteImp(XMLHxapiBaseClass* facade, const Shape& shape) : XMLHxapiBaseClassImp(facade), mShape(shape) {
        std::memset(&mRecord, 0, sizeof mRecord);
    }
    using XMLHxapiBaseClassImp::ParseInputXML;

    int ParseInputXML(const char* document) override {
        RequestDocument doc;
        if (int rc = ParsePnpDocument(doc, document, mShape.name, mPhyPnpId)) return rc;
        mDocument = document;
        std::memset(&mRecord, 0, sizeof mRecord);
        return mShape.reader(doc.Root(), &mRecord);
    }

    int ExecuteMethod() override {
        const auto write = [&](std::uint32_t handle) {
            if (int rc = OverTheHeld(handle)) return rc;
            if (mShape.check)
                if (int rc = mShape.check(handle, mRecord)) return rc;
            if (mShape.version) mRecord.version = static_cast<decltype(mRecord.version)>(mShape.version);
            const auto call = [&] { return static_cast<int>(mShape.call(handle, &mRecord)); };
            return mShape.busyRetry ? CallWithBusyRetry(call) : call();
        };
        if (mShape.locked) return RunLockedSetter(mPhyPnpId, write);
        return write(gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId));
    }

    int ConstructOutputXML(QarnStringT<char>& response) override {
        return WriteResponse(mShape.name, response, nullptr);
    }

private:
    // The document, judged against its declaration and the record the port holds (a value the
    // port holds goes back unjudged), read again over that record; 0, 2042, or the read's failure
    // (nothing is written when what a left-out field keeps is unknown).
    int OverTheHeld(std::uint32_t handle) {
        if (mShape.get == nullptr) return RR_Success;
        Record held;
        std::memset(&held, 0, sizeof held);
        held.version = static_cast<decltype(held.version)>(mShape.heldVersion);
        const auto read = [&] { return static_cast<int>(mShape.get(handle, &held)); };
        if (int rc = mShape.busyRetry ? CallWithBusyRetry(read) : read()) return rc;
        RequestDocument doc;
        if (int rc = doc.Parse(mDocument.c_str(), DocumentRoot(mShape.name, "_INPUT").c_str())) return rc;
        if (int rc = qvu::serviceapi::CheckDeclaredRecord(doc.Root(), mShape.number, *mShape.table, &held)) return rc;
        if (int rc = mShape.reader(doc.Root(), &held)) return rc;
        mRecord = held;
        return RR_Success;
    }

    const Shape& mShape;
    QarnStringT<char> mPhyPnpId;
    std::string mDocument;
    Record mRecord;
};

#define QVU_RECORD_REQUEST(Base, Name, Record)                   \
    class XML##Name##Imp : public Base<Record> {                  \
    public:                                                       \
        explicit XML##Name##Imp(XMLHxapiBaseClass* facade);       \
    };
