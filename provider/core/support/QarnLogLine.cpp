/*
 * Formats into a 1024-byte buffer, cutting longer text to 1023 characters; a sink gets the bare
 * line, stderr gets it with prefix and newline.
 */
#include "provider/core/support/QarnLogLine.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qarnlog {
namespace {

std::atomic<Sink> gSink{nullptr};

}  // namespace

void SetSink(Sink sink) { gSink = sink; }

void Line(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (Sink sink = gSink.load()) sink(line);
    else std::fprintf(stderr, "VyxCmpiProvider: %s\n", line);
}

}  // namespace qarnlog
