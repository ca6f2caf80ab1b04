#include "Kv1Codes.h"

// Programmers not built yet: the upgrade answers "Feature is not supported" (60), nothing written.
#include "ImageWriters.h"
#define KV1_WRITER_PENDING(name, ...) \
    int name(__VA_ARGS__) { return kFeatureNotSupported; }
KV1_WRITER_PENDING(EXTVPD_se_program, unsigned char, const char*)
#undef KV1_WRITER_PENDING
