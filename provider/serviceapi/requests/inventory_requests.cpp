/*
 * Answers the inventory requests from two sources: the hxapi library for version, function count
 * and refresh, and gPnpHandleMap for PnP ids. Library calls run in ExecuteMethod, and their result
 * becomes the request's own. The two PnP-id classes are generic: the name and map method given at
 * construction decide which request they serve.
 */
#include "provider/serviceapi/requests/inventory_requests.h"

#include "provider/core/data_container.h"
#include "hxapi.h"
#include "provider/serviceapi/framework/request_document.h"

int XMLHxapiGetVersionImp::ExecuteMethod() {
    // A failed call is reported, not hidden behind version numbers of 0.
    return static_cast<int>(HxapiGetVersion(&mMajor, &mMinor, &mBuild));
}

int XMLHxapiGetVersionImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetVersion", response, [&](xmlTextWriter* w) {
        int rc = WriteUnsignedElement(w, "MajorVersion", mMajor);
        if (rc == 0) rc = WriteUnsignedElement(w, "MinorVersion", mMinor);
        if (rc == 0) rc = WriteUnsignedElement(w, "BuildVersion", mBuild);
        return rc;
    });
}

int XMLHxapiGetNumPhyNicImp::ExecuteMethod() { return static_cast<int>(HxapiGetNumPhyNic(&mCount)); }

int XMLHxapiGetNumPhyNicImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetNumPhyNic", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "NumOfPhy", mCount); });
}

// The library refreshes first and the container is marked after it, so a rebuild of the model
// follows the new data. Without a container there is nothing to mark.
int XMLHxapiRefreshDataImp::ExecuteMethod() {
    const int rc = static_cast<int>(HxapiRefreshData());
    // Marked whatever the library answered: the next refreshing caller rebuilds the model.
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) container->setRefreshPending();
    return rc;
}

int XMLHxapiRefreshDataImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiRefreshData", response, nullptr);
}

int PnpIdListImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse(mName, response, [&](xmlTextWriter* w) {
        // The map method is called here through the stored member pointer, once per response; the
        // first id that fails to write ends the loop.
        for (const auto& id : (gPnpHandleMap.*mList)()) {
            if (int rc = WriteBase64Element(w, "PnpId", id)) return rc;
        }
        return 0;
    });
}

int CompanionPnpIdImp::ParseInputXML(const char* document) {
    // The expected root is built from the request's name: HxapiGetFCoEPnpId reads a document
    // rooted at HxapiGetFCoEPnpId_INPUT.
    QarnStringT<char> root(mName);
    root += "_INPUT";
    RequestDocument doc;
    if (int rc = doc.Parse(document, root.c_str())) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    return RR_Success;
}

// The lookup's own code is returned unchanged.
int CompanionPnpIdImp::ExecuteMethod() { return (gPnpHandleMap.*mLookup)(mPhyPnpId, mCompanion); }

int CompanionPnpIdImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse(mName, response, [&](xmlTextWriter* w) { return WriteBase64Element(w, mElement, mCompanion); });
}
