// Checks of what storage request documents carry, made before any command runs or file changes:
// each answers 0, or 2042 for the whole document.
#pragma once

#include "provider/core/support/QarnStringT.h"
#include "provider/serviceapi/structs/iscsi_records.h"

// CHAP names and secrets within the login's CHAP domain (login_chap.h); their form is the
// request's declaration (writer_fields.h).
int CheckLoginOptions(const XML_ISCSI_LOGIN_OPTIONS& options);
// A target portal's TCP port and an address a target can listen at (tcpip_limits.h).
int CheckPortal(const XML_ISCSI_PORTAL& portal);
// An iSCSI name of RFC 3720 form (iqn./eui./naa., at most 223 bytes, no control characters).
int CheckISCSIName(const QarnStringT<char>& name);
