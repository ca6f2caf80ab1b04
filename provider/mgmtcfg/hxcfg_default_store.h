#pragma once
// The store a fresh management configuration area receives: version, enciphered watermark,
// management, network and alert settings, RMCP security, accounts 1-8 (1-3 the built-in ones,
// none with a password), roles 1-4, 802.1X and directory-service settings, and unused opaque-data
// descriptors. Secret-bearing records are written enciphered. Answers 0 or the first failure.
#include "provider/mgmtcfg/hxcfg.h"

int HxcfgCreateDefaultStore(hxcfg_api_t* api);

// Record types that carry secrets (passwords, RMCP keys, private key): always stored enciphered.
bool HxcfgIsSecretType(uint8_t type);

// Makes sure a store about to receive an enciphered record carries an enciphered watermark.
int HxcfgEnsureWatermark(hxcfg_api_t* api);

// Flags for rewriting a record of `type` chosen by `selector`: the stored record's flags (0 for a
// new one); a secret-bearing type also gets ENCRYPTED and the store its enciphered watermark.
// 0, or the watermark's failure.
int HxcfgFlagsForPut(hxcfg_api_t* api, uint8_t type, int selector, int* flags);
