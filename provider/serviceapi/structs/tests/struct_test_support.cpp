/*
 * Hides the record types behind void pointers, so that one loop can fill, write, parse and read
 * back records of different layouts. A record typically goes from FilledRecord through
 * WriteRecordDocument and Parse to the pair's reader. Filling, releasing and the map of carried
 * bytes share one walk over the field tables, so they agree on where each entry lies. References
 * stored by FilledRecord stay held until ReleaseTextRefs is given the same bytes.
 */
#include "provider/serviceapi/structs/tests/struct_test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <libxml/parser.h>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/text_ref.h"

namespace qvu::structs::test {
namespace {

// Expanded once per entry of the pair list. The lambdas capture nothing, so they convert to the
// plain function pointers of StructPair, and each casts the void pointer back to its own type. The
// trailing comma belongs to the macro because the expansions stand side by side in the array.
#define QVU_TEST_PAIR(add, read, Type, table)                                                      \
    StructPair{#Type, &table, sizeof(Type),                                                       \
               [](xmlTextWriter* w, const void* r) { return add(w, static_cast<const Type*>(r)); }, \
               [](xmlNode* p, void* r) { return read(p, static_cast<Type*>(r)); },                  \
               [](std::string& out, const void* r) { return AppendRecordText(add, out, static_cast<const Type*>(r)); }},

const StructPair kPairs[] = {
    QVU_HX_STRUCT_PAIRS(QVU_TEST_PAIR)
    StructPair{"HX_FW_MEDIA_CODE_OFFSET_REGION[8]", &kFwMediaCodeOffsetRegion,
               8 * sizeof(HX_FW_MEDIA_CODE_OFFSET_REGION),
               [](xmlTextWriter* w, const void* r) {
                   // The pointer is to the first of eight consecutive regions; the table describes
                   // one region while the entry's size covers all eight.
                   return AddHxFwMediaCodeOffsetRegionNode(
                       w, static_cast<const HX_FW_MEDIA_CODE_OFFSET_REGION*>(r));
               },
               [](xmlNode* p, void* r) {
                   return ReadHxFwMediaCodeOffsetRegionNode(p, static_cast<HX_FW_MEDIA_CODE_OFFSET_REGION*>(r));
               },
               nullptr},
};

// Calls `visit(field, byte offset of the entry)` for every leaf entry of the table.
void Walk(const RecordTable& t, size_t base, const std::function<void(const Field&, size_t)>& visit) {
    for (const Field& f : t.fields) {
        for (unsigned i = 0; i < EntryCount(f); ++i) {
            // With base 100, field offset 8 and entry width 4, entry 2 lies at 100 + 8 + 2 * 4 =
            // 116. For a nested table this position becomes the new base, so visitors get offsets
            // from the start of the outermost record.
            size_t at = base + f.offset + i * EntryWidth(f);
            if (f.nested != nullptr)
                Walk(*f.nested, at, visit);
            else
                visit(f, at);
        }
    }
}

size_t Copies(const StructPair& pair) { return pair.size / pair.table->size; }

}  // namespace

std::span<const StructPair> AllPairs() { return kPairs; }

const StructPair& PairOf(const std::string& type) {
    for (const StructPair& p : kPairs)
        if (type == p.type) return p;
    // Throwing makes a mistyped name fail the calling test at once, since there is no pair to
    // return a reference to.
    throw std::runtime_error("no pair " + type);
}

std::string WriteDocument(const std::function<int(xmlTextWriter*)>& body, int* rc) {
    xmlBuffer* buffer = xmlBufferCreate();
    xmlTextWriter* w = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
    xmlTextWriterStartElement(w, BAD_CAST "Root");
    int answer = body(w);
    // The document is completed even when the body reports an error, so callers that care must
    // look at the answer.
    if (rc != nullptr) *rc = answer;
    xmlTextWriterEndElement(w);
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes what it still holds but leaves the buffer alone. It therefore
    // comes before the content is copied, and the buffer is freed only after that.
    xmlFreeTextWriter(w);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

std::string WriteRecordDocument(const StructPair& pair, const void* record, int* rc) {
    return WriteDocument([&](xmlTextWriter* w) { return pair.add(w, record); }, rc);
}

std::string GoldenText(const std::string& name, const std::string& text) {
    std::string path = std::string(QVU_SOURCE_DIR) + "/provider/serviceapi/structs/tests/testdata/" + name;
    // Only the presence of the variable counts, not its value. The file is rewritten and closed
    // before it is read below, so an updating run compares the text with itself. A file that
    // cannot be opened reads as an empty string.
    if (std::getenv("QVU_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
    std::stringstream golden;
    golden << std::ifstream(path, std::ios::binary).rdbuf();
    return golden.str();
}

Doc Parse(const std::string& text) {
    // Parser messages are silenced; malformed text shows only as a null Doc, which callers must
    // check.
    return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
               xmlFreeDoc);
}

xmlNode* RootOf(const Doc& doc) { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }

std::vector<unsigned char> FilledRecord(const StructPair& pair, unsigned seed) {
    std::vector<unsigned char> bytes(pair.size);
    // The remainder is 0 to 250, so adding 1 gives 1 to 251 and never zero. Byte 0 with seed 3 is
    // (17 + 21) % 251 + 1 = 39.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 131 + 17 + seed * 7) % 251 + 1);
    for (size_t copy = 0; copy < Copies(pair); ++copy) {
        Walk(*pair.table, copy * pair.table->size, [&](const Field& f, size_t at) {
            if (f.kind == Kind::Chars || f.kind == Kind::Base64) {
                // All aux bytes become letters with no terminating zero among them, so a writer
                // has to stop at the array's length.
                for (unsigned k = 0; k < f.aux; ++k)
                    bytes[at + k] = static_cast<unsigned char>('A' + (at + k + seed) % 26);
            } else if (f.kind == Kind::TextRef) {
                std::string name = "iqn.2026-12.test:session" + std::to_string(seed);
                uint32_t ref = StoreTextRef(name.data(), name.size());
                uint32_t length = static_cast<uint32_t>(name.size());
                std::memcpy(&bytes[at], &ref, 4);
                // For a text reference aux is the offset of the length field, counted from the
                // start of this table copy and not from the entry.
                std::memcpy(&bytes[copy * pair.table->size + f.aux], &length, 4);
            }
        });
    }
    return bytes;
}

void ReleaseTextRefs(const RecordTable& table, const unsigned char* record, size_t count) {
    for (size_t copy = 0; copy < count; ++copy) {
        // The bytes keep their numbers after the release, so a second call on the same record
        // would release the same references again.
        Walk(table, copy * table.size, [&](const Field& f, size_t at) {
            if (f.kind != Kind::TextRef) return;
            uint32_t ref;
            std::memcpy(&ref, record + at, 4);
            ReleaseTextRef(ref);
        });
    }
}

std::vector<bool> CarriedBytes(const StructPair& pair) {
    std::vector<bool> carried(pair.size, false);
    for (size_t copy = 0; copy < Copies(pair); ++copy) {
        Walk(*pair.table, copy * pair.table->size, [&](const Field& f, size_t at) {
            // Only leaf entries are marked, so gaps between the fields of a nested record stay
            // false.
            for (unsigned k = 0; k < EntryWidth(f); ++k) carried[at + k] = true;
        });
    }
    return carried;
}

xmlNode* GetChild(xmlNode* parent, const char* name) {
    for (xmlNode* n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
            return n;
    return nullptr;
}

size_t ElementChildren(const xmlNode* parent, const char* name) {
    // Unlike GetChild, this needs a parent that is not null. A result of 0 means either no such
    // element or one without element children.
    for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(n->name), name) != 0)
            continue;
        size_t count = 0;
        for (const xmlNode* c = n->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE) ++count;
        return count;
    }
    return 0;
}

}  // namespace qvu::structs::test
