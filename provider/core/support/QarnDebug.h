// The trace sink. It accepts every trace and writes nothing, so no trace can leak a secret.
// Levels used by callers: 1 progress, 4 error.
#pragma once

#include <cstdarg>
#include <cwchar>

class QarnDebug {
public:
    static void Initialize() {}
    static void UnInitialize() {}

    static void Print(const char*, ...) {}
    static void Print(const wchar_t*, ...) {}
    static void Print(int, const char*, ...) {}
    static void Print(int, const wchar_t*, ...) {}

    static void VaPrint(const char*, const char*, va_list) {}
    static void VaPrint(const char*, const wchar_t*, va_list) {}
    static void VaPrint(int, const char*, const char*, va_list) {}
    static void VaPrint(int, const char*, const wchar_t*, va_list) {}

    static void PrintForFwUpg(const char*, ...) {}
    static void LogXmlHxapiRequest(int, const char*) {}
};
