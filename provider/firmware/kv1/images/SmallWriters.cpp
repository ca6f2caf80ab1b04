// The user block and the kind test of management firmware files.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"

using namespace kv1;

// Needs at least four readable bytes; a null image fails the same way as a wrong tag.
int util_checkFileType(const unsigned char* image) {
    const char* magic = util_hasMPE() ? "KSX\x1A" : "ASF\x1A";
    if (image && std::memcmp(image, magic, 4) == 0) return 0;
    Dbg("util_checkFileType: not a %s image\n", util_hasMPE() ? "management processor" : "ASF");
    return 1;
}

int program_user_block(unsigned char* image, unsigned size) {
    const uint32_t length = Round4(size);
    if (length == 0) return kBadFileFormat;
    // The copy goes into a zero-filled block, so bytes that the rounding adds past size are
    // written as zeros.
    std::vector<uint8_t> block(length, 0);
    std::memcpy(block.data(), image, size);
    return FwKv1DirWrite(0x07, block.data(), length, 0, 0, 0, 1);
}
