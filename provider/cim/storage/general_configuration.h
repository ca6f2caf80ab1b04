#pragma once
// The general iSCSI configuration of one device as the embedded "QARN_ISCSIGeneralConfig"
// instance that GetGeneralConfiguration hands out and SetGeneralConfiguration takes back.
#include <string>

#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnStringT.h"

namespace storage {

constexpr unsigned kMaxIfaceElements = 255;

// The configuration written as the embedded instance's text.
QarnStringT<char> WriteGeneralConfig(const ISCSI_GENERAL_CFG_EX_INFO& config);

// Reads the text into `out`; false when it is not a well-formed general configuration or a value
// would reach an iface file unchecked (iface names, addresses, initiator names), with `why`
// naming the field and what it may hold.
bool ReadGeneralConfig(const QarnStringT<char>& text, ISCSI_GENERAL_CFG_EX_INFO& out, std::string& why);

}  // namespace storage
