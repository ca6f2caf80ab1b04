#pragma once
// The management controller of the host: the NIC that carries the out-of-band management
// processor. Its settings, accounts and records come with the management-firmware records; here
// it knows its NIC and identifier.
#include "HxQarnObj.h"

class HxMgmtApi : public HxQarnObj {
public:
    explicit HxMgmtApi(bool isDASH);
    void setPhyNicDevHdl(unsigned int handle, const char* id);
    const char* phyNicPortId();
    bool IsDASH();
};
