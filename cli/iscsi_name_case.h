#pragma once
// iSCSI names as the command line spells them: the folded form every road writes
// (src/common/text/iscsi_name_case.h), and a target name as a port lists it.
#include <string>

#include "src/common/text/iscsi_name_case.h"

namespace qvucli {

using qvu::FoldedIscsiName;
using qvu::HasUpperCase;

// A target name as the port `portId` spells it: as typed when it has no capitals; else the name
// of a target the port lists that equals it without regard to case (open-iscsi names a record
// by its exact text), or when none does, the name folded. With the target commands.
std::string ListedTargetName(const std::string& portId, const std::string& name);

}  // namespace qvucli
