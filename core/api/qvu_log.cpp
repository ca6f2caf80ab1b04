#include "core/api/qvu_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iostream>
#include <mutex>

#include "core/api/qvu_text.h"

bool gConsole = false;

namespace {

std::mutex gLogMutex;
int gLogFd = -1;

// Writes the whole buffer; a failure loses this line only, later lines are tried again.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Lines written at once, each with its line end.
void WriteLogLines(std::initializer_list<std::wstring> lines) {
  std::string bytes;
  for (const std::wstring& line : lines) bytes += qvu::WideToUtf8(line) + "\n";
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLogFd >= 0) WriteAll(gLogFd, bytes);
}

void WriteLogLine(const std::wstring& line) { WriteLogLines({line}); }

}  // namespace

std::wstring QVU_GetLogTime() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char buffer[128] = {0};
  strftime(buffer, sizeof buffer, "%x %X", &local);
  return qvu::Utf8ToWide(buffer);
}

std::string GetLogFileName() { return "qvucore.log"; }

void InitializeLog() {
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (gLogFd >= 0) ::close(gLogFd);
    // No link following: a planted link must not redirect a root process's log writes.
    gLogFd = ::open(GetLogFileName().c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  // The blank line and the header in one write.
  WriteLogLines({L"", L"========== qvucore log opened " + QVU_GetLogTime() + L" =========="});
}

void CloseLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = -1;
}

bool IsLogOpen() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLogFd >= 0;
}

void QVU_LogFileOnly(const std::wstring& text) { WriteLogLine(QVU_GetLogTime() + L" :" + text); }

void QVU_Log(const std::wstring& text) {
  QVU_LogFileOnly(text);
  if (gConsole) QVU_ConsoleLine(text);
}

void QVU_TraceEnter(const wchar_t* function) {
  if (!gConsole) return;
  WriteLogLine(QVU_GetLogTime() + L" : +++++ " + function);
  QVU_ConsoleLine(std::wstring(L" +++++ ") + function);
}

void QVU_TraceExit(const wchar_t* function) {
  if (!gConsole) return;
  WriteLogLine(QVU_GetLogTime() + L" : ----- " + function);
  QVU_ConsoleLine(std::wstring(L" ----- ") + function);
}

void QVU_ConsoleLine(const std::wstring& text) {
  if (fwide(stdout, 0) > 0) {
    std::wcout << text << std::endl;
    if (!std::wcout) std::wcout.clear();  // an unconvertible character must not mute later lines
  } else {
    std::cout << qvu::WideToUtf8(text) << std::endl;
  }
}

void QVU_ConsoleLineNarrow(const std::string& text) {
  if (fwide(stdout, 0) > 0) {
    std::wcout << qvu::Utf8ToWide(text) << std::endl;
    if (!std::wcout) std::wcout.clear();
  } else {
    std::cout << text << std::endl;
  }
}
