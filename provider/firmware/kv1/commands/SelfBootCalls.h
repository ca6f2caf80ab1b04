#pragma once
// Entry points of the self-boot engine that the legacy commands branch into (selfboot/).
#include "provider/firmware/selfboot/SelfBoot.h"
