// Writers and readers of the request layer's iSCSI records (iscsi_records.h), with the answers
// of the structure writers and readers: 0 or 2005, 0 or 2025. Only the directions that the
// requests use exist.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/iscsi_records.h"

// `session` chooses the element: "IScsiSessionId" or "IScsiConnectionId".
int AddHxSessionConnectionIDNode(xmlTextWriter* writer, const XML_ISCSI_UNIQUE_SESSION_ID* record,
                                 bool session);
int ReadHxSessionConnectionIDNode(xmlNode* parent, XML_ISCSI_UNIQUE_SESSION_ID* record, bool session);

int AddHxPortalNode(xmlTextWriter* writer, const XML_ISCSI_PORTAL* record);
int ReadHxPortalNode(xmlNode* parent, XML_ISCSI_PORTAL* record);

int AddHxTargetPortalNode(xmlTextWriter* writer, const XML_ISCSI_TARGET_PORTAL* record);

// The nested portal of a persistent login is optional to the reader.
int AddHxTargetPersistentLoginNode(xmlTextWriter* writer, const XML_PERSISTENT_ISCSI_LOGIN_INFO* record);
int ReadHxTargetPersistentLoginNode(xmlNode* parent, XML_PERSISTENT_ISCSI_LOGIN_INFO* record);

int ReadHxLoginOptionsNode(xmlNode* parent, XML_ISCSI_LOGIN_OPTIONS* record);

int AddHxTargetInfoNode(xmlTextWriter* writer, const XML_ISCSI_TARGET_INFO* record);
int AddHxConnectionInfoNode(xmlTextWriter* writer, const XML_ISCSI_CONNECTION_INFO* record);
int AddHxSessionInfoNode(xmlTextWriter* writer, const XML_ISCSI_SESSION_INFO* record);
int AddHxNegotiationSettingsNode(xmlTextWriter* writer, const XML_ISCSI_NEGOTIATION_INFO* record);
int AddHxIfaceFileNode(xmlTextWriter* writer, const XML_ISCSI_IFACE_INFO* record);
int AddHxLunInfoNode(xmlTextWriter* writer, const XML_LUN_R_INFO* record);
