// The uninstaller's clean-up command, started as the uninstaller starts it, under the real
// cmd.exe, for program folders named with every character the interpreter treats specially:
// it deletes exactly the uninstaller's file and (when asked) the program folder, and nothing
// beside them. Siblings carry the names a wrong quoting or a second expansion would reach.
// Exit code: the number of failed checks.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "uninstall/plan.h"
#include "uninstall/sys.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

std::wstring w(const std::string& s) {
  std::u16string u = text::utf16(s);
  return std::wstring(u.begin(), u.end());
}
bool exists(const std::string& p) { return GetFileAttributesW(w(p).c_str()) != INVALID_FILE_ATTRIBUTES; }
void mkdir(const std::string& p) { CreateDirectoryW(w(p).c_str(), nullptr); }
void put(const std::string& p) {
  HANDLE h = CreateFileW(w(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

bool waitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 2400; ++i) {  // 120 s, polled
    if (cond()) return true;
    Sleep(50);
  }
  return cond();
}

}  // namespace

int main() {
  const std::string root = "C:\\lvcleanup";
  sys::disk disk;
  disk.removeAll(root);
  mkdir(root);
  const char* const names[] = {
      // Not here: names holding the command's own variables (%LV_SELF%, %SystemRoot%). Wine's
      // cmd.exe reads inserted text again and expands them (Windows' does not).
      "O'Neil", "a\u2018b\u2019c\u201Ad\u201Be", "$x $(y) ${z}", "back`tick", "100 %", "%PATH%", "%%",
      "!x! !", "^a^^", "a & b", "a && echo b", "(1) (", ";a;", "Zoé Ђурђа 中文",
      "all ' \u2019 $ ` % ! ^ & ( ) ; é",
  };
  // What a careless command would reach instead: the name cut at a special character, or
  // with a variable expanded.
  const char* const siblings[] = {"O", "a", "100", "x", "1", "Zo", "all", "C", "Windows", "b"};
  for (const char* s : siblings) {
    mkdir(root + "\\" + s);
    put(root + "\\" + s + "\\Désinstaller Lumavera.exe");
  }
  const std::string sysDir = sys::systemDir(), sysRoot = sys::systemRoot();
  struct started {
    std::string dir, self;
    bool removeDir;
  };
  std::vector<started> runs;
  for (const char* n : names)
    for (bool removeDir : {true, false}) {
      const std::string dir = root + "\\" + n + (removeDir ? " drop" : " keep");
      mkdir(dir);
      mkdir(dir + "\\Lumavera");
      put(dir + "\\Lumavera\\config.json");
      const uninst::layout names = uninst::layoutOf(dir + "\\Désinstaller Lumavera.exe");
      put(names.self);
      sys::start(uninst::cleanupCommand(sysDir, sysRoot, names, removeDir));
      runs.push_back({dir, names.self, removeDir});
    }
  for (const started& r : runs) {
    const bool done = waitFor([&] { return !exists(r.self) && (!r.removeDir || !exists(r.dir)); });
    check(done, (r.removeDir ? "file and folder removed: " : "file removed: ") + r.dir);
    if (!r.removeDir) check(exists(r.dir + "\\Lumavera\\config.json"), "the library stays: " + r.dir);
  }
  for (const char* s : siblings)
    check(exists(root + "\\" + s + "\\Désinstaller Lumavera.exe"), std::string("sibling untouched: ") + s);
  check(exists(sysRoot + "\\system32\\cmd.exe"), "the system folder untouched");
  if (!failures) disk.removeAll(root);
  return failures;
}
