#pragma once
// The request document of the adapter layers: root "<name>_INPUT" holding "PhyPnpId" (and any
// further elements), sent on the caller's request object.
#include <string>
#include <utility>
#include <vector>

#include "core/serviceapi/ksx_cim_parser.h"

// Clears the request object's results, builds the document and sends it; the ServiceAPI result.
int SendPhyPnpIdRequest(KSXCIMParser& request, APINumber number, const std::wstring& pnpId,
                        const std::vector<std::pair<std::wstring, std::wstring>>& further = {});
