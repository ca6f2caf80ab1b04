// Everything of the provider's support library.
#pragma once

#include "provider/core/support/QarnCounter.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/core/support/QarnSafeString.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/core/support/QarnSync.h"
#include "provider/core/support/QarnThread.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/support/Wz4Crc32.h"
