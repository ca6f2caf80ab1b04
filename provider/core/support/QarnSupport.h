// Everything of the provider's support library.
#pragma once

#include "QarnCounter.h"
#include "QarnDebug.h"
#include "QarnIpAddr.h"
#include "QarnSafeString.h"
#include "QarnSleep.h"
#include "QarnStringT.h"
#include "QarnSync.h"
#include "QarnThread.h"
#include "QarnTimer.h"
#include "Wz4Crc32.h"
