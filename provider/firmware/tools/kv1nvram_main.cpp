// kv1nvram OUT: writes the default simulated host's first-generation NVRAM image.
#include <cstdio>
#include <fstream>

#include "src/common/text/help_option.h"
#include "provider/firmware/tools/kv1_image.h"

constexpr char kUsage[] = "usage: kv1nvram OUT\n";

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const kv1img::Image img = kv1img::DefaultHostImage();
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(img.b.data()), static_cast<std::streamsize>(img.b.size()));
    return f.good() ? 0 : 1;
}
