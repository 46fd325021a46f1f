// Addresses that leave the editor (Windows). The page shows texts that come from outside
// (the news panel), so only web addresses may reach the system's handler: other schemes can
// start programs of their own.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "editor/windows/editor_internal.h"

namespace {

constexpr wchar_t COMMAND_HEAD[] = L"rundll32 url.dll,FileProtocolHandler \"";

void run_and_wait(wchar_t* command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  editor_wait_serving_sent(process.hProcess);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

ExternalCommandRunner command_runner = run_and_wait;

wchar_t ascii_lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// "http:" or "https:", any letter case.
bool is_web_address(const wchar_t* address) {
  static const wchar_t* const schemes[] = {L"http:", L"https:"};
  for (const wchar_t* scheme : schemes) {
    size_t i = 0;
    while (scheme[i] != L'\0' && ascii_lower(address[i]) == scheme[i]) ++i;
    if (scheme[i] == L'\0') return true;
  }
  return false;
}

}  // namespace

void open_external_set_runner(ExternalCommandRunner runner) { command_runner = runner != nullptr ? runner : run_and_wait; }

void open_external(const wchar_t* address) {
  if (address == nullptr || !is_web_address(address) || wcschr(address, L'"') != nullptr) return;
  const size_t head = wcslen(COMMAND_HEAD);
  size_t length = wcslen(address);
  wchar_t* command_line = static_cast<wchar_t*>(malloc((head + length + 2) * sizeof(wchar_t)));
  if (command_line == nullptr) return;
  memcpy(command_line, COMMAND_HEAD, head * sizeof(wchar_t));
  memcpy(command_line + head, address, length * sizeof(wchar_t));
  command_line[head + length] = L'"';
  command_line[head + length + 1] = L'\0';
  command_runner(command_line);
  free(command_line);
}
