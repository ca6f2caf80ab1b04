// The two halves of every ServiceAPI request: the facade that the ServiceAPI method drives and
// the implementation that reads the request document, does the work and writes the response.
#pragma once

#include <cstdint>

#include "provider/core/support/QarnStringT.h"

// Result codes of the request layer; management-library codes pass through unchanged.
enum RequestResult : int {
    RR_Success = 0,
    RR_NotAvailable = 6,
    RR_NotSupported = 200,
    RR_NotImplemented = 2000,
    RR_BufferCreate = 2001,
    RR_WriterCreate = 2002,
    RR_DocumentStart = 2003,
    RR_DocumentEnd = 2004,
    RR_ElementWrite = 2005,
    RR_ObjectMissing = 2006,
    RR_StructMissing = 2025,
    RR_InvalidDocument = 2042,
    RR_NoImplementation = 2048,
    RR_OutOfMemory = 2048,
    // iscsiadm refused the request's change: this code plus iscsiadm's exit status (0-255).
    RR_IscsiadmRefused = 2100,
};

class XMLHxapiObjImp;
class XMLHxapiBaseClassImp;

class XMLHxapiObj {
public:
    explicit XMLHxapiObj(XMLHxapiObjImp* imp) : mpImp(imp) {}
    virtual ~XMLHxapiObj();
    XMLHxapiObj(const XMLHxapiObj&) = delete;
    XMLHxapiObj& operator=(const XMLHxapiObj&) = delete;

protected:
    XMLHxapiObjImp* mpImp;
};

class XMLHxapiBaseClass : public XMLHxapiObj {
public:
    explicit XMLHxapiBaseClass(XMLHxapiBaseClassImp* imp);
    ~XMLHxapiBaseClass() override = default;
    virtual void SetAdmin(bool admin);
    virtual int ExecuteMethod();
    virtual int ParseInputXML(const char* document);
    virtual int ConstructOutputXML(QarnStringT<char>& response);
    virtual bool IsAsync() { return false; }
    virtual bool IsAdminRequired() { return false; }

    // The dispatcher: a new request object for a catalogue number, null for any other number.
    static XMLHxapiBaseClass* CreateObject(std::uint32_t number);

private:
    XMLHxapiBaseClassImp* Imp();
};

class XMLHxapiObjImp {
public:
    explicit XMLHxapiObjImp(XMLHxapiObj* facade) : mpFacade(facade) {}
    virtual ~XMLHxapiObjImp() = default;
    XMLHxapiObjImp(const XMLHxapiObjImp&) = delete;
    XMLHxapiObjImp& operator=(const XMLHxapiObjImp&) = delete;

protected:
    XMLHxapiObj* mpFacade;  // back reference, not owned
};

class XMLHxapiBaseClassImp : public XMLHxapiObjImp {
public:
    explicit XMLHxapiBaseClassImp(XMLHxapiBaseClass* facade) : XMLHxapiObjImp(facade) {}
    ~XMLHxapiBaseClassImp() override = default;
    virtual void SetAdmin(bool admin) { mbAdmin = admin; }
    virtual int ExecuteMethod() { return RR_NotImplemented; }
    virtual int ParseInputXML(const char*) { return RR_NotImplemented; }
    virtual int ConstructOutputXML(QarnStringT<char>&) { return RR_NotImplemented; }
    // Text-level extraction of one element (no XML parser); 0 or 2042 with the value untouched.
    virtual int ParseInputXML(const char* document, const char* root, const char* element,
                              QarnStringT<char>& value, bool base64);
    virtual int ParseInputXML(const char* document, const char* root, const char* element, bool& value);
    virtual int ParseInputXML(const char* document, const char* root, const char* element,
                              unsigned int& value);

    static XMLHxapiBaseClass* CreateObject(std::uint32_t number);

protected:
    bool mbAdmin = false;
};

// Test seam: a factory asked before the catalogue (null restores the catalogue alone); it may
// answer null to leave a number to the catalogue.
using RequestFactory = XMLHxapiBaseClass* (*)(std::uint32_t number);
void SetRequestFactoryOverride(RequestFactory factory);
