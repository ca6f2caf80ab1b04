// Engine result texts by code, exported twice: row n holds code n, an end row closes the table.
#include "Kv1Codes.h"

#define KV1_EXPORT __attribute__((visibility("default")))

#define KV1_ERR_ROWS \
    {0u, "Success upgrading the firmware.\r\n"}, \
    {1u, "Quitting the program.\r\n"}, \
    {2u, "Improper command usage.\r\nInvoke 'command ?' for command usage information.\r\n"}, \
    {3u, "Not applicable to this device.\r\n"}, \
    {4u, "NVRAM read failed!.\r\n"}, \
    {5u, "Failed to get NVRAM size.\r\n"}, \
    {6u, "Failed to get NIC handle.\r\n"}, \
    {7u, "Adapter not found.\r\n"}, \
    {8u, "Failed to lock adapter.\r\n"}, \
    {9u, "Failed to get PXE information.\r\n"}, \
    {10u, "Failed to create NVRAM image file.\r\n"}, \
    {11u, "Failed to write to NVRAM image file.\r\n"}, \
    {12u, "Get close event.\r\n"}, \
    {13u, "Failed to read NVRAM image file.\r\n"}, \
    {14u, "Initialization failure.\r\n"}, \
    {15u, "HXAPI is too old.\r\n"}, \
    {16u, "NIC is not supported.\r\n"}, \
    {17u, "Unknown command.\r\n"}, \
    {18u, "NVRAM update failed.\r\n"}, \
    {19u, "Wrong NVRAM image file size.\r\n"}, \
    {20u, "NVRAM image file checksum failed!.\r\n"}, \
    {21u, "NVRAM checksum failed!.\r\n"}, \
    {22u, "Device information or media type in the NVRAM image file does not match the NIC.\r\n"}, \
    {23u, "ASF is not supported by the bootcode firmware.\r\n"}, \
    {24u, "ASF is not supported by the NIC hardware.\r\n"}, \
    {25u, "Missing NVRAM directory entry.\r\n"}, \
    {26u, "Incorrect NVRAM file format.\r\n"}, \
    {27u, "Not enough NVRAM space.\r\n"}, \
    {28u, "Directory is not supported by bootcode.\r\n"}, \
    {29u, "NVRAM corrupted.\r\n"}, \
    {30u, "A NVRAM directory entry was not found.\r\n"}, \
    {31u, "Failed to update NVRAM directory.\r\n"}, \
    {32u, "NVRAM directory entry is found.\r\n"}, \
    {33u, "Cannot read NIC register or memory.\r\n"}, \
    {34u, "Memory allocation error.\r\n"}, \
    {35u, "Wrong firmware image version.\r\n"}, \
    {36u, "Invalid ASF image.\r\n"}, \
    {37u, "Failed to read ASF table from NIC.\r\n"}, \
    {38u, "Version of ASF table on NIC is not supported.\r\n"}, \
    {39u, "Unable to reboot machine.\r\n"}, \
    {40u, "Driver version is too old.\r\n"}, \
    {41u, "Interface is not up!\r\n"}, \
    {42u, "File is too big.\r\n"}, \
    {43u, "Cannot write NIC register or memory.\r\n"}, \
    {44u, "Cannot find management firmware.\r\n"}, \
    {45u, "RZP firmware exist.\r\n"}, \
    {46u, "Failed to get module version info.\r\n"}, \
    {47u, "Unexpected end of file encountered.\r\n"}, \
    {48u, "The chip has an unknown medium type. Neither the board is copper nor serdes.\r\n"}, \
    {49u, "Invalid NVRAM offset.\r\n"}, \
    {50u, "Output file already exists.\r\n"}, \
    {51u, "Not a selfboot image.\r\n"}, \
    {52u, "Bad magic value.\r\n"}, \
    {53u, "Bad parity value.\r\n"}, \
    {54u, "Bad VPD checksum.\r\n"}, \
    {55u, "Bad chip revision.\r\n"}, \
    {56u, "VPD data missing.\r\n"}, \
    {57u, "target not self boot capable.\r\n"}, \
    {58u, "Cannot upgrade firmware from legacy to selfboot.\r\n"}, \
    {59u, "Upgfrm does not support Format 0 Selfboot image upgrade.\r\n"}, \
    {60u, "Feature not supported.\r\n"}, \
    {61u, "Diag failure.\r\n"}, \
    {62u, "No supported network adapter found.\r\n"}, \
    {63u, "File does not exist.\r\n"}, \
    {64u, "RZP not supported.\r\n"}, \
    {65u, "RZP config firmware is not loaded in NVRAM.\r\n"}, \
    {66u, "RZP config version mismatch.\r\n"}, \
    {67u, "Invalid ISCSI image!\r\n"}, \
    {68u, "Invalid RZP image!\r\n"}, \
    {69u, "Invalid XRB image!\r\n"}, \
    {70u, "Programming NVRAM failed!\r\n"}, \
    {71u, "Bootstrap update failed!\r\n"}, \
    {72u, "'-all' option is not supported in this context!\r\n"}, \
    {73u, "Feature not supported on this platform!\r\n"}, \
    {74u, "Cannot override MAC on multiple NICs!\r\n"}, \
    {75u, "Invalid bootcode file.\r\n"}, \
    {76u, "Invalid IPMI file.\r\n"}, \
    {77u, "Invalid firmware file.\r\n"}, \
    {78u, "Invalid image/file format.\r\n"}, \
    {79u, "Invalid signature to execute the command.\r\n"}, \
    {80u, "Mismatch in directory entries.\r\n"}, \
    {81u, "XRB directory entry mismatch.\r\n"}, \
    {82u, "RZP or I/O MODULE directory entry mismatch.\r\n"}, \
    {83u, "IPMI directory entry mismatch.\r\n"}, \
    {84u, "ISCSI directory entry mismatch.\r\n"}, \
    {85u, "ASF directory entry mismatch.\r\n"}, \
    {86u, "ISCSI is not supported.\r\n"}, \
    {87u, "Special upgrade is required.\r\n"}, \
    {88u, "No command was specified.\r\n"}, \
    {89u, "Reserved message holder.\r\n"}, \
    {90u, "Reserved message holder.\r\n"}, \
    {91u, "ASF config firmware is not loaded in NVRAM.\r\n"}, \
    {92u, "IPMI config firmware is not loaded in NVRAM.\r\n"}, \
    {93u, "XRB config firmware is not loaded in NVRAM.\r\n"}, \
    {94u, "No device IDs in NVRAM image file.\r\n"}, \
    {95u, "System reboot required.\r\n"}, \
    {96u, "Invalid NCSI image!\r\n"}, \
    {97u, "Management firmware is not loaded in NVRAM.\r\n"}, \
    {98u, "Invalid PHY firmware file.\r\n"}, \
    {99u, "Error in communicating to driver.\r\n"}, \
    {100u, "The firmware to be programmed is existing in NVRAM.\r\n"}, \
    {101u, "Failed to read MAC address from the file.\r\n"}, \
    {102u, "Management firmware is not supported by the NIC.\r\n"}, \
    {103u, "Image file CRC error.\r\n"}, \
    {104u, "Invalid L2 firmware image\r\n"}, \
    {105u, "Command is aborted\r\n"}, \
    {106u, "PHY firmware is corrupted\r\n"}, \
    {107u, "Unknown external PHY\r\n"}, \
    {108u, "Can't upgrade to a different format\r\n"}, \
    {109u, "Can't read from OTP\r\n"}, \
    {110u, "Can't write to OTP\r\n"}, \
    {111u, "Failed to create Extended Directory entry\r\n"}, \
    {112u, "invalid Bootcode image\r\n"}, \
    {113u, "Invalid I/O Module file\r\n"}, \
    {114u, "NCSI directory entry mismatch.\r\n"}, \
    {115u, "Invalid FCoE image!\r\n"}, \
    {116u, "FCOE directory entry mismatch.\r\n"}, \
    {117u, "Can't run 32-bit application on 64-bit platform.\r\n"}, \
    {118u, "Image file RSA signature error.\r\n"}, \
    {119u, "Cannot unlock adapter.\r\n"}, \
    {120u, "Invalid MFW image\r\n"}, \
    {121u, "Invalid JVQ image\r\n"}, \
    {122u, "JVQ is not supported.\r\n"}, \
    {123u, "JVQ directory entry mismatch.\r\n"}, \
    {124u, "Specified Diagnostic tests are not supported.\r\n"}, \
    {125u, "Diagnostic test failed.\r\n"}, \
    {0xFFFFFFFFu, nullptr}

extern "C" {
KV1_EXPORT extern const Kv1ErrRow Err_ListKv1[127] = {KV1_ERR_ROWS};
KV1_EXPORT extern const Kv1ErrRow Err_ListKv2[127] = {KV1_ERR_ROWS};
}
