// The trace sink. It writes nothing, so no trace can leak a secret; a test may set a hook that
// receives every trace, formatted, to check what the product would have traced.
// Levels used by callers: 1 progress, 4 error.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

class QarnDebug {
public:
    // Test seam: null (the default) formats nothing.
    using Hook = void (*)(int level, const char* text);
    static void SetHook(Hook hook) { HookSlot().store(hook); }

    // Whether traces are formatted at all: callers skip work that only a trace would show.
    static bool Tracing() { return HookSlot().load() != nullptr; }

    static void Initialize() {}
    static void UnInitialize() {}

    static void Print(const char* format, ...) {
        va_list args;
        va_start(args, format);
        VaPrint(0, "", format, args);
        va_end(args);
    }
    static void Print(const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        VaPrint(0, "", format, args);
        va_end(args);
    }
    static void Print(int level, const char* format, ...) {
        va_list args;
        va_start(args, format);
        VaPrint(level, "", format, args);
        va_end(args);
    }
    static void Print(int level, const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        VaPrint(level, "", format, args);
        va_end(args);
    }

    static void VaPrint(const char* prefix, const char* format, va_list args) { VaPrint(0, prefix, format, args); }
    static void VaPrint(const char* prefix, const wchar_t* format, va_list args) { VaPrint(0, prefix, format, args); }
    static void VaPrint(int level, const char* prefix, const char* format, va_list args) {
        Hook hook = HookSlot().load();
        if (!hook || !format) return;
        char text[2048];
        std::vsnprintf(text, sizeof text, format, args);
        hook(level, (std::string(prefix ? prefix : "") + text).c_str());
    }
    static void VaPrint(int level, const char* prefix, const wchar_t* format, va_list args) {
        Hook hook = HookSlot().load();
        if (!hook || !format) return;
        wchar_t wide[2048];
        std::vswprintf(wide, sizeof wide / sizeof wide[0], format, args);
        std::string text(prefix ? prefix : "");
        for (const wchar_t* c = wide; *c; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
        hook(level, text.c_str());
    }

    static void PrintForFwUpg(const char* format, ...) {
        va_list args;
        va_start(args, format);
        VaPrint(0, "", format, args);
        va_end(args);
    }
    // A request document as it came in, before any reading.
    static void LogXmlHxapiRequest(int number, const char* document) {
        Hook hook = HookSlot().load();
        if (hook && document) hook(number, document);
    }

private:
    static std::atomic<Hook>& HookSlot() {
        static std::atomic<Hook> slot{nullptr};
        return slot;
    }
};
