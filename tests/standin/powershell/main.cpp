// A recording stand-in for powershell.exe, for tests only: it runs nothing. It decodes the
// script of -EncodedCommand (Base64 -> UTF-16LE -> UTF-8) and writes one record to the record
// folder (tests/stub/record.h) named by the environment variable LV_PS_LOG, then exits with
// LV_PS_EXIT (default 0).
//
// Record format (UTF-8, LF line ends; the script itself may hold line breaks):
//   @@ run
//   args: <every argument after the program's name, one blank between, the encoded script as <script>>
//   script:
//   <the decoded script>
//   nested:                        (only when the script passes a second -EncodedCommand on,
//   <the decoded nested script>     written '-EncodedCommand','<base64>' as the elevation does)
//   @@ end
// An argument that is not valid Base64 of UTF-16LE is recorded as "<undecodable>".
// When LV_PS_CWD names a second record folder, the folder it was started in goes there, one
// line per run.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "tests/stub/record.h"

namespace {

std::string utf8(std::wstring_view w) { return text::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size())); }

std::optional<std::string> decodeScript(std::string_view b64) {
  auto bytes = text::unbase64(b64);
  if (!bytes || bytes->size() % 2) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < bytes->size(); i += 2) units.push_back(char16_t((*bytes)[i] | ((*bytes)[i + 1] << 8)));
  return text::utf8(units);
}

std::string envOr(const wchar_t* name, std::string fallback) {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(name, buf, 4096);
  if (n == 0 || n >= 4096) return fallback;
  return utf8(std::wstring_view(buf, n));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string args, script, nested;
  for (int i = 1; i < argc; ++i) {
    std::string a = utf8(argv[i]);
    bool encoded = i > 1 && std::wstring_view(argv[i - 1]) == L"-EncodedCommand";
    if (i > 1) args += ' ';
    if (!encoded) {
      args += a;
      continue;
    }
    args += "<script>";
    script = decodeScript(a).value_or("<undecodable>");
    const std::string_view mark = "-EncodedCommand','";
    if (auto at = script.find(mark); at != std::string::npos) {
      std::size_t from = at + mark.size(), to = script.find('\'', from);
      nested = decodeScript(std::string_view(script).substr(from, to == std::string::npos ? std::string::npos : to - from))
                   .value_or("<undecodable>");
    }
  }
  std::string record = "@@ run\nargs: " + args + "\nscript:\n" + script + "\n";
  if (!nested.empty()) record += "nested:\n" + nested + "\n";
  record += "@@ end\n";

  std::string log = envOr(L"LV_PS_LOG", "");
  if (!log.empty()) {
    std::u16string wlog = text::utf16(log);
    lvWriteRecord(reinterpret_cast<const wchar_t*>(wlog.c_str()), record.data(), DWORD(record.size()));
  }
  std::string cwdLog = envOr(L"LV_PS_CWD", "");
  if (!cwdLog.empty()) {
    wchar_t dir[4096];
    DWORD n = GetCurrentDirectoryW(4096, dir);
    std::string line = utf8(std::wstring_view(dir, n < 4096 ? n : 0)) + "\n";
    std::u16string wlog = text::utf16(cwdLog);
    lvWriteRecord(reinterpret_cast<const wchar_t*>(wlog.c_str()), line.data(), DWORD(line.size()));
  }
  return std::atoi(envOr(L"LV_PS_EXIT", "0").c_str());
}
