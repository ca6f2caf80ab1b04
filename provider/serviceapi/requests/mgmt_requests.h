// The management firmware's configuration store and enable state: 167 reads the whole store
// with its decoded records, 168 writes marked records back, 169 and 170 read and switch the
// firmware's enable state.
#pragma once

#include <cstdint>

#include "provider/serviceapi/requests/mgmt_record_docs.h"
#include "provider/serviceapi/requests/passthru_requests.h"

// What 167 answers and 168 takes back: the store, its decoded records and one result per record
// (-1 not handled, 0 read or to be written, else the store's negative code).
struct MgmtStoreDocument {
    int MgmtConfigRet = -1;
    xml_hxcfg_api_t header;
    int MgmtRecRet = -1;
    xml_hxcfg_mgmt_rec_t mgmt{};
    int RSPRecRet = -1;
    xml_hxcfg_rsp_rec_t rsp{};
    int PETRecRet = -1;
    xml_hxcfg_pet_rec_t pet{};
    int AccountRecRet[kMgmtAccountSlots];
    xml_hxcfg_account_rec_t accounts[kMgmtAccountSlots]{};
    int IPv4RecRet = -1;
    xml_hxcfg_ipv4_rec_t ipv4{};
    int IPv6RecRet = -1;
    xml_hxcfg_ipv6_rec_t ipv6{};

    MgmtStoreDocument() {
        for (int& r : AccountRecRet) r = -1;
    }
};

// The fields a 168 document carried, per record (XMLMgmtRecordSerializer::Deserialize's bits), and
// whether it carried the address records' results: what it leaves out keeps what the store holds.
struct MgmtGivenFields {
    std::uint32_t mgmt = 0, rsp = 0, pet = 0, ipv4 = 0, ipv6 = 0;
    std::uint32_t accounts[kMgmtAccountSlots] = {};
    bool ipv4Ret = false, ipv6Ret = false;
};

QVU_PASSTHRU_REQUEST(GetMgmtApiObj, int ReadStore(std::uint32_t handle, std::uint32_t length);
                     MgmtStoreDocument mDoc; bool mMgmtEnabledOnly = false; std::uint32_t mProcessorMask = 0;)
QVU_PASSTHRU_REQUEST(SetMgmtApiObj, int WriteStore(std::uint32_t handle); int KeepsTheAddresses(hxcfg_api_t* api);
                     MgmtStoreDocument mDoc; MgmtGivenFields mGiven;
                     unsigned mRspSecrets = 0; unsigned mAccountSecrets[kMgmtAccountSlots] = {};)
QVU_PASSTHRU_REQUEST(HxctrlGetEnabledState, std::uint32_t mEnabled = 1;)
// -1: the document names no state, and the controller keeps its own.
QVU_PASSTHRU_REQUEST(HxctrlSetEnabledState, int mEnable = -1;)
