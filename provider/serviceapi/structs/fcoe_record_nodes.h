// Writers and readers of the request layer's FCoE records (fcoe_records.h): writers answer 0 or
// 2005, readers 0 or 2025 (the record element, or a LUN's "VOLUMES", missing).
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/fcoe_records.h"

int AddFCoEInfoNode(xmlTextWriter* writer, const XML_FCOE_R_INFO* record);
int ReadFCoEInfoNode(xmlNode* parent, XML_FCOE_R_INFO* record);

int AddFCoEDeviceStatsNode(xmlTextWriter* writer, const XML_FCOE_HBA_STATISTICS* record);
int ReadFCoEDeviceStatsNode(xmlNode* parent, XML_FCOE_HBA_STATISTICS* record);

int AddVNPortInfoNode(xmlTextWriter* writer, const XML_VNPORT_R_INFO* record);
int ReadVNPortInfoNode(xmlNode* parent, XML_VNPORT_R_INFO* record);

int AddFCoETargetNode(xmlTextWriter* writer, const XML_FCOE_TARGET_R_INFO* record);
int ReadFCoETargetNode(xmlNode* parent, XML_FCOE_TARGET_R_INFO* record);

int AddFCoELunNode(xmlTextWriter* writer, const XML_LUN_R_INFO* record);
int ReadFCoELunNode(xmlNode* parent, XML_LUN_R_INFO* record);
