// The extraction's file operations on Wine's real file system. The replacement of one extracted
// file, Wine enforcing share modes:
// a finished temporary file moved onto its target while a scanner holds the new file, a program
// holds the target or the old file once set aside, or the target is a running program's image. (A read-only target Wine
// replaces, where Windows refuses; the portable tests cover it.) The retries' pauses go
// through a clock that does not sleep; what the world does meanwhile happens in its sleep, so
// nothing here depends on timing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "setup/extract.h"
#include "setup/host/winfs.h"
#include "setup/win/fs.h"
#include "tests/unit/enginetest.h"
#include "tests/wine/regtree.h"

namespace {

using namespace std::chrono_literals;

std::string winPath(std::string unix) {  // the build's Unix paths through Wine's Z: drive
  for (char& c : unix)
    if (c == '/') c = '\\';
  return "Z:" + unix;
}

// A helper process holding a file for reading, sharing only reading, until let go.
class holder {
 public:
  explicit holder(const std::string& path) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &sa, 0) || !CreatePipe(&outRead, &outWrite, &sa, 0)) return;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    in_.reset(inWrite);
    out_.reset(outRead);
    const std::string exe = winPath(LV_BIN_DIR "/test/holder.exe");
    std::wstring cmd = *win::wide("\"" + exe + "\" \"" + path + "\"");
    STARTUPINFOW si{sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(win::wide(exe)->c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      proc_.reset(pi.hProcess);
    }
    CloseHandle(inRead);
    CloseHandle(outWrite);
  }
  ~holder() { release(); }
  // Waits for the helper's word: true once the file is held.
  bool held() {
    std::string said;
    char c;
    DWORD got = 0;
    while (said.find('\n') == std::string::npos && ReadFile(out_.get(), &c, 1, &got, nullptr) && got == 1) said += c;
    return said == "held\n";
  }
  // Ends its input and waits until it has closed the file and exited.
  void release() {
    in_.reset();
    if (proc_) WaitForSingleObject(proc_.get(), INFINITE);
    proc_.reset();
  }

 private:
  win::unique_handle proc_;
  win::unique_hfile in_, out_;
};

// The installer's file system, with a program that opens the set-aside name as soon as a file
// lands there (a scanner watching the folder). It is started by the rename that made the file
// and holds it before the rename returns, so nothing races the replacement.
struct grabbingFs final : engine::fileSystem {
  explicit grabbingFs(std::string name) : watched(std::move(name)) {}
  Status rename(const std::string& from, const std::string& to) override {
    TRY_STATUS(real.rename(from, to));
    if (to == watched && !grabber) {
      grabber = std::make_unique<holder>(to);
      grabbed = grabber->held();
    }
    return {};
  }
  Status mkdirAll(const std::string& d) override { return real.mkdirAll(d); }
  Result<std::unique_ptr<engine::outFile>> create(const std::string& p, unsigned m) override { return real.create(p, m); }
  Status remove(const std::string& p) override { return real.remove(p); }
  bool missing(const std::string& p) override { return real.missing(p); }
  Result<std::string> readFile(const std::string& p) override { return real.readFile(p); }
  std::uint64_t dirSize(const std::string& d) override { return real.dirSize(d); }
  Result<engine::dirState> makeDir(const std::string& d) override { return real.makeDir(d); }

  installer::winFs real;
  std::string watched;
  std::unique_ptr<holder> grabber;
  bool grabbed = false;
};

struct Extraction : ::testing::Test {
  std::string dir, target, tmp, aside;
  installer::winFs fs;
  enginetest::fakeClock clk;
  std::vector<std::string> seen;  // the target's content at each pause
  win::unique_handle running;     // a program started from the target, ended in TearDown

  void SetUp() override {
    wchar_t buf[MAX_PATH + 1];
    DWORD len = GetTempPathW(MAX_PATH + 1, buf);
    dir = win::narrow(std::wstring_view(buf, len)) + lvtest::uniqueName("lvr");
    ASSERT_TRUE(win::mkdirAll(dir));
    target = dir + "\\node.exe";
    tmp = target + ".lvnew";
    aside = target + ".lvold";
    ASSERT_TRUE(win::writeFile(target, "old"));
    ASSERT_TRUE(win::writeFile(tmp, "new"));
    clk.onSleep = [this] { seen.push_back(content(target)); };
  }
  void TearDown() override {
    if (running) {
      TerminateProcess(running.get(), 0);
      WaitForSingleObject(running.get(), INFINITE);
    }
    (void)win::removeAll(dir);
  }
  static std::string content(const std::string& p) { return win::readFile(p).value_or("<missing>"); }
  Status run() { return engine::replace(fs, clk, tmp, target, engine::leftovers::maybe); }
  void expectRefused(const Status& st) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().msg, "Le fichier node.exe est utilisé par un autre programme. Ferme Lumavera et réessaie.");
    EXPECT_EQ(clk.sleeps, std::vector<std::chrono::milliseconds>(20, 250ms));
    EXPECT_EQ(content(target), "old");
    EXPECT_FALSE(win::attributes(aside));
  }
};

// The old file stays at the target's name through every refused attempt.
TEST_F(Extraction, NewFileHeldByAScannerForAWhile) {
  holder scanner(tmp);
  ASSERT_TRUE(scanner.held());
  const std::size_t letGo = 8;  // two seconds of pauses
  clk.onSleep = [&] {
    seen.push_back(content(target));
    if (seen.size() == letGo) scanner.release();
  };
  ASSERT_TRUE(run());
  EXPECT_EQ(seen, std::vector<std::string>(letGo, "old"));
  EXPECT_EQ(content(target), "new");
  EXPECT_FALSE(win::attributes(tmp));
  EXPECT_FALSE(win::attributes(aside));
}

TEST_F(Extraction, NewFileHeldByAScannerThroughout) {
  holder scanner(tmp);
  ASSERT_TRUE(scanner.held());
  expectRefused(run());
  EXPECT_EQ(seen, std::vector<std::string>(20, "old"));
  // Held, the new file could not be deleted either; once let go, it can.
  scanner.release();
  EXPECT_EQ(content(tmp), "new");
  EXPECT_TRUE(win::remove(tmp));
}

TEST_F(Extraction, TargetHeldByAProgram) {
  holder program(target);
  ASSERT_TRUE(program.held());
  expectRefused(run());
  EXPECT_FALSE(win::attributes(tmp));
}

// A running program's image can be renamed but not deleted: it goes back to its name.
TEST_F(Extraction, RunningImage) {
  const std::string stub = winPath(LV_BIN_DIR "/../stub/product/Lumavera.exe");
  ASSERT_TRUE(CopyFileW(win::wide(stub)->c_str(), win::wide(target)->c_str(), FALSE));
  const std::string old = content(target);
  std::wstring cmd = *win::wide("\"" + target + "\" wait 120");
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(win::wide(target)->c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             win::wide(dir)->c_str(), &si, &pi));
  CloseHandle(pi.hThread);
  running.reset(pi.hProcess);
  // Its first act is its trace record: from then on its image is mapped.
  while (!win::attributes(target + ".trace") && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
  }
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  ASSERT_FALSE(win::remove(target)) << "a running image that can be deleted";

  const Status st = run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, "Le fichier node.exe est utilisé par un autre programme. Ferme Lumavera et réessaie.");
  EXPECT_EQ(content(target), old);
  EXPECT_FALSE(win::attributes(aside));
  EXPECT_FALSE(win::attributes(tmp));
}

// The new file held throughout, and the old one held as soon as it is set aside: it cannot go
// back, and the user is told where it is, not that the file is in use.
TEST_F(Extraction, SetAsideCopyHeldAsItAppears) {
  holder scanner(tmp);
  ASSERT_TRUE(scanner.held());
  grabbingFs grabbing(aside);
  const Status st = engine::replace(grabbing, clk, tmp, target, engine::leftovers::maybe);
  ASSERT_TRUE(grabbing.grabbed);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg,
            "Le fichier node.exe n'a pas pu être remplacé : l'ancienne version est dans node.exe.lvold. "
            "Ferme Lumavera et réessaie.");
  EXPECT_EQ(clk.sleeps, std::vector<std::chrono::milliseconds>(20, 250ms));
  EXPECT_FALSE(win::attributes(target));
  EXPECT_EQ(content(aside), "old");
  // Once both let go, the next run's replacement leaves nothing beside the target.
  scanner.release();
  grabbing.grabber->release();
  clk = enginetest::fakeClock{};
  ASSERT_TRUE(run());
  EXPECT_EQ(content(target), "new");
  EXPECT_FALSE(win::attributes(aside));
}

// An ended run left the target's name empty; this run's new file is held throughout. The old
// file goes back to its name before anything else, and stays there.
TEST_F(Extraction, SetAsideCopyOfAnEndedRunWhileTheNewFileIsHeld) {
  ASSERT_TRUE(win::rename(target, aside));
  holder scanner(tmp);
  ASSERT_TRUE(scanner.held());
  expectRefused(run());
  EXPECT_EQ(seen, std::vector<std::string>(20, "old"));
}

// What a run ended halfway through setting the target aside leaves: the old file under the
// set-aside name, the new one in place or not.
TEST_F(Extraction, SetAsideCopyOfAnEndedRun) {
  for (bool targetThere : {false, true}) {
    SCOPED_TRACE(targetThere ? "new file in place" : "target's name empty");
    ASSERT_TRUE(win::writeFile(aside, "old"));
    ASSERT_TRUE(win::writeFile(tmp, "new"));
    if (targetThere) ASSERT_TRUE(win::writeFile(target, "new"));
    else ASSERT_TRUE(win::remove(target));
    ASSERT_TRUE(run());
    EXPECT_EQ(content(target), "new");
    EXPECT_FALSE(win::attributes(aside));
    EXPECT_FALSE(win::attributes(tmp));
  }
}

// One folder made, found, or refused, as the extraction asks for each folder once.
TEST_F(Extraction, MakeDir) {
  const std::string sub = dir + "\\été";
  EXPECT_EQ(fs.makeDir(sub), engine::dirState::made);
  EXPECT_TRUE(win::dirOK(sub));
  EXPECT_EQ(fs.makeDir(sub), engine::dirState::existed);
  EXPECT_EQ(fs.makeDir(dir + "\\a\\b"), engine::dirState::noParent);
  EXPECT_FALSE(win::attributes(dir + "\\a"));
  auto onFile = fs.makeDir(target);
  ASSERT_FALSE(onFile);
  EXPECT_TRUE(onFile.error().msg.starts_with("mkdir " + target + ": ")) << onFile.error().msg;
}

}  // namespace
