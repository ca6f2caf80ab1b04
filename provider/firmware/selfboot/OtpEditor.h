#pragma once
// The OTP configuration editors: show the self-boot II configuration, or change Wake on LAN or
// the MAC address and program the change.
#include "provider/firmware/selfboot/SelfBoot.h"

int sb_otpcfg(const SbCfgRequest& request, int* changed);
int oxb_otpcfg(const SbCfgRequest& request, int* changed);
int zar_otpcfg(const SbCfgRequest& request, int* changed);
// The editor of the selected chip's family; 60 on a chip without a self-boot II block.
int sb2_otpcfg(const SbCfgRequest& request, int* changed);
