/*
 * Passes calls on a request facade to the implementation object it owns, answering 2048 where a
 * result code is due and no implementation is attached. Reading the document is the one step with
 * work of its own, as a watch covers it and can turn success into refusal. The bool and unsigned
 * element readers convert what the text reader found, so a failed extraction leaves the caller's
 * value alone.
 */
#include "provider/serviceapi/framework/request_base.h"

#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/xml/element_extract.h"

// Runs after the derived facade's own part is gone, so an implementation's destructor must not
// reach through mpFacade for anything the derived class added.
XMLHxapiObj::~XMLHxapiObj() {
    delete mpImp;
    mpImp = nullptr;
}

XMLHxapiBaseClass::XMLHxapiBaseClass(XMLHxapiBaseClassImp* imp) : XMLHxapiObj(imp) {}

XMLHxapiBaseClassImp* XMLHxapiBaseClass::Imp() { return static_cast<XMLHxapiBaseClassImp*>(mpImp); }

void XMLHxapiBaseClass::SetAdmin(bool admin) {
    if (Imp()) Imp()->SetAdmin(admin);
}

int XMLHxapiBaseClass::ExecuteMethod() { return Imp() ? Imp()->ExecuteMethod() : RR_NoImplementation; }

int XMLHxapiBaseClass::ParseInputXML(const char* document) {
    if (!Imp()) return RR_NoImplementation;
    const FieldWatch watch;  // a field holding an element refuses the document, on every request
    // Judge sees the flag only after the implementation has read everything, and a null document
    // is passed on as an empty text.
    return watch.Judge(Imp()->ParseInputXML(document ? document : ""));
}

int XMLHxapiBaseClass::ConstructOutputXML(QarnStringT<char>& response) {
    return Imp() ? Imp()->ConstructOutputXML(response) : RR_NoImplementation;
}

XMLHxapiBaseClass* XMLHxapiBaseClass::CreateObject(std::uint32_t number) {
    return XMLHxapiBaseClassImp::CreateObject(number);
}

int XMLHxapiBaseClassImp::ParseInputXML(const char* document, const char* root, const char* element,
                                        QarnStringT<char>& value, bool base64) {
    return qvu::serviceapi::ParseInputXML(document, root, element, value, base64);
}

int XMLHxapiBaseClassImp::ParseInputXML(const char* document, const char* root, const char* element,
                                        bool& value) {
    QarnStringT<char> text;
    const int rc = ParseInputXML(document, root, element, text, false);
    if (rc == 0) value = qvu::serviceapi::YesNoFromText(text);
    return rc;
}

int XMLHxapiBaseClassImp::ParseInputXML(const char* document, const char* root, const char* element,
                                        unsigned int& value) {
    QarnStringT<char> text;
    const int rc = ParseInputXML(document, root, element, text, false);
    if (rc != 0) return rc;
    return qvu::serviceapi::UnsignedFromText(text, value) ? 0 : RR_InvalidDocument;
}
