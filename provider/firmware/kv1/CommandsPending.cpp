#include "Kv1Codes.h"

// Programmers not built yet: the upgrade answers "Feature is not supported" (60), nothing written.
#include "ImageWriters.h"
#define KV1_WRITER_PENDING(name, ...) \
    int name(__VA_ARGS__) { return kFeatureNotSupported; }
KV1_WRITER_PENDING(EXTVPD_se_program, unsigned char, const char*)
#undef KV1_WRITER_PENDING

// The manufacturing block's size fields are not placed yet: a size update fails (-1).
#include "CommandCommon.h"
int nvSizeBurn(void*, int, int, int) { return -1; }
