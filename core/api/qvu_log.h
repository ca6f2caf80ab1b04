#pragma once
// The core log "qvucore.log" and the console echo of logged texts.
#include <string>

// Console flag of the core API: when set, logged texts and entry traces also go to stdout.
extern bool gConsole;

std::wstring QVU_GetLogTime();   // local time as "%x %X"
std::string GetLogFileName();    // "qvucore.log", in the current directory
void InitializeLog();            // opens the log for appending and writes a header
void CloseLog();
bool IsLogOpen();

// One log line: time, " :" and the text. With the console flag the text alone is also printed.
void QVU_Log(const std::wstring& text);
// A line that must not reach the console (only the file).
void QVU_LogFileOnly(const std::wstring& text);
// Entry and exit traces of the entry points (written only while the console flag is set).
void QVU_TraceEnter(const wchar_t* function);
void QVU_TraceExit(const wchar_t* function);

// Standard output, whichever orientation (wide or narrow) the caller gave it; one line each.
void QVU_ConsoleLine(const std::wstring& text);
void QVU_ConsoleLineNarrow(const std::string& text);
