// Parses arbitrary bytes as a document and runs every structure reader with the root element
// and each of its element children as parent; each filled record is then written again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/fcoe_record_nodes.h"
#include "provider/serviceapi/structs/iscsi_general_cfg.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace {

void Silence(void*, const char*, ...) {}

// The request layer's iSCSI records that the provider reads.
template <typename T>
void ReadAndWrite(xmlNode* parent, int (*read)(xmlNode*, T*), int (*add)(xmlTextWriter*, const T*)) {
    T record;
    read(parent, &record);
    // A null writer marks a record that is only read; returning here comes before the buffer is
    // allocated, so nothing is left to free.
    if (add == nullptr) return;
    xmlBuffer* buffer = xmlBufferCreate();
    xmlTextWriter* writer = xmlNewTextWriterMemory(buffer, 0);
    add(writer, &record);
    // Freeing the writer flushes its pending output into the buffer, so the buffer has to outlive
    // it.
    xmlFreeTextWriter(writer);
    xmlBufferFree(buffer);
}

void ReadIscsiRecords(xmlNode* parent) {
    // The reader takes the flag as an argument, so both values are run on the same parent, each
    // with a fresh record.
    for (bool session : {true, false}) {
        XML_ISCSI_UNIQUE_SESSION_ID id;
        ReadHxSessionConnectionIDNode(parent, &id, session);
    }
    ReadAndWrite(parent, ReadHxPortalNode, AddHxPortalNode);
    ReadAndWrite(parent, ReadHxTargetPersistentLoginNode, AddHxTargetPersistentLoginNode);
    // The template argument is spelled out because T cannot be deduced from a null function
    // pointer.
    ReadAndWrite<XML_ISCSI_LOGIN_OPTIONS>(parent, ReadHxLoginOptionsNode, nullptr);
    ReadAndWrite(parent, ReadFCoEInfoNode, AddFCoEInfoNode);
    ReadAndWrite(parent, ReadFCoEDeviceStatsNode, AddFCoEDeviceStatsNode);
    ReadAndWrite(parent, ReadVNPortInfoNode, AddVNPortInfoNode);
    ReadAndWrite(parent, ReadFCoETargetNode, AddFCoETargetNode);
    ReadAndWrite(parent, ReadFCoELunNode, AddFCoELunNode);

    // These functions take the record itself, not its address, so they do not fit the pointer
    // signatures of ReadAndWrite and the steps are repeated here.
    XML_ISCSI_GENERAL_CFG_EX_INFO cfg;
    ReadISCSICfgExInfoNode(parent, cfg);
    xmlBuffer* buffer = xmlBufferCreate();
    xmlTextWriter* writer = xmlNewTextWriterMemory(buffer, 0);
    AddISCSICfgExInfoNode(writer, cfg);
    xmlFreeTextWriter(writer);
    xmlBufferFree(buffer);
    XML_ISCSI_GENERAL_CFG_INFO older;
    ReadISCSICfgInfoNode(parent, older);
}

void ReadAndWriteBack(xmlNode* parent) {
    using namespace qvu::structs::test;
    ReadIscsiRecords(parent);
    for (const StructPair& pair : AllPairs()) {
        // Zero-filled raw storage: a field the reader leaves unset reaches the writer as zero.
        std::vector<unsigned char> record(pair.size, 0);
        pair.read(parent, record.data());
        xmlBuffer* buffer = xmlBufferCreate();
        xmlTextWriter* writer = xmlNewTextWriterMemory(buffer, 0);
        pair.add(writer, record.data());
        xmlFreeTextWriter(writer);
        xmlBufferFree(buffer);
        // The vector frees only its bytes and runs no record destructors, so text references are
        // released by hand, after the writer has used them. The count is total bytes over record
        // size: 96 bytes of 32-byte records give 3.
        ReleaseTextRefs(*pair.table, record.data(), pair.size / pair.table->size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xmlSetGenericErrorFunc(nullptr, Silence);
    // No network, no external entities: the documents come from outside.
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr,
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return 0;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        ReadAndWriteBack(root);
        // Text and comment nodes are skipped: <a><b/>t<c/></a> gives three runs, for a, b and c.
        for (xmlNode* child = root->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE) ReadAndWriteBack(child);
    }
    xmlFreeDoc(doc);
    return 0;
}
