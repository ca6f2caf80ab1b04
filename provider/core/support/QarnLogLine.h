#pragma once
// The provider's log: one line at a time on the CIM server's error output, for what an
// administrator must be told (a file that could not be written, a record that could not be read).
// Unlike the trace sink it is always written, so a line must never hold a secret. Tests may catch
// the lines instead.

namespace qarnlog {

using Sink = void (*)(const char* line);
// Null restores the default (standard error).
void SetSink(Sink sink);
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qarnlog
