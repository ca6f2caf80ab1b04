// The domain of every field a writing ServiceAPI request takes, field by field: read from the
// very tables and forms its parser checks with (the record tables of the structure readers, the
// configuration store's record forms, the request's own field list), so that what is checked and
// what is declared are one. A walk sends each field values outside its domain; a writer of the
// catalogue without a declaration has none, and says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace qvu::structs {
struct RecordTable;
}

namespace qvu::serviceapi {

enum class FieldForm : std::uint8_t {
    WholeNumber,   // decimal digits of at most `bits` bits, up to `highest` (the whole width: `why`)
    SignedNumber,  // an optional "-" before a whole number of `bits` bits
    Text,          // at most `longest` characters
    Base64Text,    // base64 of a text of at most `longest` bytes
    Base64Bytes,   // base64 of exactly `longest` bytes (0: as many as the document says elsewhere)
    IscsiName,     // base64 of an iSCSI name: "iqn.", "eui." or "naa.", at most `longest` characters,
                   // no blank, "/" or control character (the request's own check judges the form)
    Base64Line,    // base64 of one line of text: no CR, LF or NUL
    IfaceName,     // base64 of an iface name ([A-Za-z0-9._:-]+, not "." or ".."), or nothing
    IpAddress,     // an IPv4 address in dotted form or an IPv6 address
    IfaceNameText, // an iface name as it is, not encoded
    IscsiNameText, // an iSCSI name as it is, not encoded, of at most `longest` characters
    DeviceParameter,  // the name of one of the parameters the device describes (request 41 lists them)
    DescribedValue,   // a value within the named parameter's own description (request 42 answers it:
                      // its kind, range, step, values, length), judged with the device's description
    AnyText,       // any text: `why` says why no value is outside its domain
    Unwritten,     // answered by the read request and not written by this one: a value other than
                   // the one held is refused (`why` says so), the held one taken back
    Undeclared,    // read without a domain: a fault the walk names
};

struct DeclaredField {
    std::string part;  // the element the field lies in (each of that name), "" for the document's root
    std::string name;  // the field's element
    std::string wrapped;  // the record's element between the part and the field ("" for none)
    FieldForm form = FieldForm::Undeclared;
    unsigned bits = 0;
    std::uint64_t highest = 0;
    std::uint64_t longest = 0;
    std::string pastArray;  // an array's element one past its last entry ("" for a single value)
    std::string pastPart;   // for a part that is an array's first entry ("name_0"): one past its last
    bool allOnesIsNone = false;  // a number whose all ones (of `bits`) says "none" beside its range
    unsigned times = 1;  // how many elements of the name the part may hold (one per entry of a list)
    std::uint64_t flagBits = 0;  // a number of flag bits: nonzero, the bits it may set (others refused)
    const char* why = nullptr;  // why an AnyText, or a number of its whole width, takes any value;
                                // why a Text or Base64Text that is not `oneLine` takes any byte
    bool oneLine = false;  // a Text or Base64Text without control characters (one_line_text.h)
};

struct WriterFields {
    std::uint16_t read = 0;   // the request whose answer this one takes back (0: none)
    std::string readName;     // its document, "<readName>_INPUT"
    std::string writeName;    // this request's document, "<writeName>_INPUT"
    std::string record;       // the element of that answer taken back whole ("" : the answer's content)
    std::vector<DeclaredField> fields;
    // Elements that hold the parts (a record's wrapper, a list's container) without being one.
    std::vector<std::string> containers;
    const char* takesNoSetting = nullptr;  // why, for a writer whose input names no setting
};

// The declaration of request `number`; null when it has none.
const WriterFields* FieldsOfWriter(std::uint16_t number);

// 0, or 2042 when an element of `root` breaks the domain `fields` declare for it: a text of
// another form or beyond its bounds, an empty number (a text that is no number), an element given
// twice, an array entry past its last, or an element the declaration does not name (a misspelt
// or unknown field, which nothing would take); the refusal names the element (NoteRefusedSetting).
// Missing elements are the reader's to judge: a field left out keeps what is held. `held`, when given, is the record the port holds
// in the same element form: a number beyond its bound that it holds as given goes back unjudged
// (a value stored by older firmware or another tool), any other fault is refused all the same.
int CheckDeclaredFields(const xmlNode* root, const WriterFields& fields, const xmlNode* held = nullptr);

// CheckDeclaredFields for a document holding a record of `table`, judged against `held`, the record
// the port holds (null when unknown: every value is judged).
int CheckDeclaredRecord(const xmlNode* root, std::uint16_t number, const structs::RecordTable& table,
                        const void* held);

}  // namespace qvu::serviceapi
