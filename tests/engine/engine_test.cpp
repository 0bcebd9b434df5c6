// The install engine, the queries and the launch on Wine's real file system and registry. Each
// test gets a fresh folder and a fresh registry: HKEY_CURRENT_USER is redirected to a new key of
// its own, so the uninstall entry and the Run value are the test's alone. PowerShell is the
// recording stand-in (tests/standin/powershell) put at Windows PowerShell's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/json.h"
#include "common/text.h"
#include "common/zip.h"
#include "lvconfig.h"
#include "setup/assets.h"
#include "setup/host/engine.h"
#include "setup/host/services.h"
#include "setup/host/winfs.h"
#include "setup/options.h"
#include "setup/ps.h"
#include "setup/win/fs.h"
#include "setup/win/process.h"
#include "setup/win/registry.h"
#include "tests/unit/zipmake.h"
#include "tests/wine/allocfail.h"
#include "tests/wine/regtree.h"

namespace {

using namespace std::chrono_literals;

const std::string uninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera";
const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string winPath(std::string unix) {  // the build's Unix paths through Wine's Z: drive
  for (char& c : unix)
    if (c == '/') c = '\\';
  return "Z:" + unix;
}

template <class F>
bool waitFor(F cond, std::chrono::seconds limit = 120s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

struct psRun {
  std::string args, script, nested;
};

class Engine : public ::testing::Test {
 protected:
  // What stood at PowerShell's place before this suite, put back after it for the rest of the run.
  static inline std::optional<std::string> original;
  static void SetUpTestSuite() {
    if (auto bytes = win::readFile(*win::powershellExe())) original = std::move(*bytes);
  }
  static void TearDownTestSuite() {
    if (original) (void)win::writeFile(*win::powershellExe(), *original);
    else (void)win::remove(*win::powershellExe());
  }

  void SetUp() override {
    wchar_t tmp[MAX_PATH + 1];
    DWORD len = GetTempPathW(MAX_PATH + 1, tmp);
    root = win::narrow(std::wstring_view(tmp, len)) + lvtest::uniqueName("lve") + " d'été";
    ASSERT_TRUE(win::mkdirAll(root));
    prog = root + "\\Prog\\Lumavera";
    media = root + "\\Médias";
    log = root + "\\ps";  // a record folder

    installStandin();

    setEnv("LV_PS_LOG", log);
    setEnv("LOCALAPPDATA", root + "\\Local");
    setEnv("USERPROFILE", root + "\\Home");

    testKey = "Software\\LumaveraTests\\" + lvtest::uniqueName("lve");
    auto k = win::reg::create(testKey, KEY_ALL_ACCESS);
    ASSERT_TRUE(k);
    hive = std::move(*k);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, hive.get()), ERROR_SUCCESS);

    installer::forgetFolder();
    installer::setPageSink([this](std::string s) {
      std::lock_guard g(pageLock);
      page.push_back(std::move(s));
    });
  }

  void TearDown() override {
    for (HANDLE h : held) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, 10000);
      CloseHandle(h);
    }
    installer::setPageSink({});
    installer::forgetFolder();
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    hive.reset();
    lvtest::deleteTree(HKEY_CURRENT_USER, *win::wide(testKey));
    (void)win::removeAll(root);
  }

  // The recording stand-in at Windows PowerShell's place, where the runner looks for it.
  static void installStandin() {
    std::string dest = *win::powershellExe();
    ASSERT_TRUE(win::mkdirAll(dest.substr(0, dest.rfind('\\'))));
    std::string src = winPath(LV_BIN_DIR "/standin/powershell.exe");
    ASSERT_TRUE(CopyFileW(win::wide(src)->c_str(), win::wide(dest)->c_str(), FALSE)) << src;
  }

  static void setEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableW(win::wide(name)->c_str(), win::wide(value)->c_str());
  }

  static std::string opts(const std::string& dir, const std::string& mediaDir, bool desktop, bool autostart,
                          bool firewall, bool launch) {
    return json::encode(json::Object{{"installDir", dir}, {"mediaDir", mediaDir}, {"desktop", desktop},
                                     {"autostart", autostart}, {"firewall", firewall}, {"launch", launch}});
  }

  std::vector<std::string> pageCalls() {
    std::lock_guard g(pageLock);
    return page;
  }
  void clearPage() {
    std::lock_guard g(pageLock);
    page.clear();
  }
  static bool isEnd(const std::string& s) { return s == "onDone()" || s.rfind("onError(", 0) == 0; }

  // Runs one install through the request handler and answers the page's last call.
  std::string install(const std::string& optsJson, std::span<const std::uint8_t> archive = assets::payload()) {
    clearPage();
    auto r = installer::install(archive, optsJson);
    EXPECT_TRUE(r) << r.error().msg;
    if (!r) return "";
    EXPECT_EQ(*r, "null");
    EXPECT_TRUE(waitFor([&] {
      auto p = pageCalls();
      return !p.empty() && isEnd(p.back());
    }));
    auto p = pageCalls();
    EXPECT_EQ(std::count_if(p.begin(), p.end(), isEnd), 1);
    return p.empty() ? "" : p.back();
  }
  std::string firstInstall() { return install(opts(prog, media, true, true, true, false)); }

  std::vector<psRun> psRuns() {
    std::vector<psRun> out;
    const std::string text = records(log);
    std::string_view t = text;
    const std::string_view start = "@@ run\nargs: ", end = "@@ end\n";
    while (t.starts_with(start)) {
      t.remove_prefix(start.size());
      psRun r;
      std::size_t nl = t.find('\n');
      r.args = std::string(t.substr(0, nl));
      t.remove_prefix(nl + 1);
      t.remove_prefix(std::string_view("script:\n").size());
      std::size_t stop = t.find("\n" + std::string(end));
      std::string_view body = t.substr(0, stop);
      if (auto at = body.find("\nnested:\n"); at != std::string_view::npos) {
        r.nested = std::string(body.substr(at + 9));
        body = body.substr(0, at);
      }
      r.script = std::string(body);
      t.remove_prefix(stop + 1 + end.size());
      out.push_back(std::move(r));
    }
    return out;
  }

  std::string regString(const std::string& key, const std::string& name) {
    auto k = win::reg::open(key, KEY_QUERY_VALUE);
    if (!k) return "<no key>";
    auto v = win::reg::getString(k->get(), name);
    return v ? *v : "<none>";
  }
  std::optional<DWORD> regDword(const std::string& key, const std::string& name) {
    auto k = win::reg::open(key, KEY_QUERY_VALUE);
    if (!k) return std::nullopt;
    DWORD type = 0, v = 0, size = sizeof v;
    if (RegQueryValueExW(k->get(), win::wide(name)->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return v;
  }

  // Starts a program of the install with arguments; the test ends it in TearDown.
  void startHeld(const std::string& exe, const std::string& args) {
    std::wstring cmd = *win::wide("\"" + exe + "\" " + args);
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(win::wide(exe)->c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               win::wide(prog)->c_str(), &si, &pi));
    CloseHandle(pi.hThread);
    held.push_back(pi.hProcess);
  }

  // The text of a record folder that several processes write at once (tests/stub/record.h):
  // its finished records, joined in order.
  static std::string records(const std::string& folder) {
    auto entries = win::readDir(folder);
    if (!entries) return {};
    std::vector<std::string> names;
    for (const auto& e : *entries)
      if (!e.name.empty() && e.name.find_first_not_of("0123456789") == std::string::npos) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names)
      if (auto t = win::readFile(folder + "\\" + n)) all += *t;
    return all;
  }

  std::vector<std::string> traceLines(const std::string& exe) {
    std::vector<std::string> lines;
    const std::string t = records(exe + ".trace");
    std::string_view v = t;
    while (!v.empty()) {
      std::size_t nl = v.find('\n');
      lines.emplace_back(v.substr(0, nl));
      if (nl == std::string_view::npos) break;
      v.remove_prefix(nl + 1);
    }
    return lines;
  }

  std::string root, prog, media, log, testKey;
  win::unique_hkey hive;
  std::mutex pageLock;
  std::vector<std::string> page;
  std::vector<HANDLE> held;
};

std::string jsonEscaped(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += c;
  }
  return out;
}

TEST_F(Engine, FirstInstall) {
  ASSERT_EQ(firstInstall(), "onDone()");

  // Every archive entry is in place with its bytes; no temporary file is left.
  auto zip = zip::Archive::open(assets::payload());
  ASSERT_TRUE(zip);
  for (const zip::Entry& e : zip->entries()) {
    std::string target = prog + "\\" + e.name;
    for (char& c : target)
      if (c == '/') c = '\\';
    if (e.isDir) {
      EXPECT_TRUE(win::dirOK(target)) << target;
      continue;
    }
    auto s = zip->openEntry(e);
    ASSERT_TRUE(s);
    std::string want;
    std::vector<std::uint8_t> buf(1 << 16);
    for (;;) {
      auto c = s->read(buf);
      ASSERT_TRUE(c);
      want.append(reinterpret_cast<char*>(buf.data()), c->n);
      if (c->end) break;
    }
    EXPECT_EQ(win::readFile(target).value_or("<missing>"), want) << target;
    EXPECT_FALSE(win::attributes(target + ".lvnew")) << target;
  }
  auto image = assets::uninstaller();
  EXPECT_EQ(*win::readFile(prog + "\\Désinstaller Lumavera.exe"), std::string(image.begin(), image.end()));
  EXPECT_TRUE(win::dirOK(media + "\\Films"));
  EXPECT_TRUE(win::dirOK(media + "\\Series"));
  EXPECT_TRUE(win::dirOK(prog + "\\Lumavera\\data"));
  EXPECT_EQ(*win::readFile(prog + "\\Lumavera\\config.json"),
            "{\n \"autoSync\": true,\n \"hostname\": \"lumavera\",\n \"installed\": true,\n \"mediaRoot\": \"" +
                jsonEscaped(media) + "\"\n}");
  EXPECT_FALSE(win::attributes(prog + "\\Lumavera\\config.json.tmp"));

  // The uninstall entry, read back through the registry.
  const std::string exe = prog + "\\Lumavera.exe";
  EXPECT_EQ(regString(uninstallKey, "DisplayName"), "Lumavera");
  EXPECT_EQ(regString(uninstallKey, "DisplayVersion"), "3.1");
  EXPECT_EQ(regString(uninstallKey, "Publisher"), "Orvandel");
  EXPECT_EQ(regString(uninstallKey, "URLInfoAbout"), LV_PUBLISHER_URL);
  EXPECT_EQ(regString(uninstallKey, "HelpLink"), LV_PUBLISHER_URL);
  EXPECT_EQ(regString(uninstallKey, "DisplayIcon"), exe + ",0");
  EXPECT_EQ(regString(uninstallKey, "InstallLocation"), prog);
  EXPECT_EQ(regString(uninstallKey, "UninstallString"), "\"" + prog + "\\Désinstaller Lumavera.exe\"");
  EXPECT_EQ(regDword(uninstallKey, "NoModify"), std::optional<DWORD>(1));
  EXPECT_EQ(regDword(uninstallKey, "NoRepair"), std::optional<DWORD>(1));
  EXPECT_EQ(regDword(uninstallKey, "EstimatedSize"), std::optional<DWORD>(DWORD(win::dirSize(prog) / 1024)));
  SYSTEMTIME t;
  GetLocalTime(&t);
  char today[16];
  snprintf(today, sizeof today, "%04u%02u%02u", unsigned(t.wYear), unsigned(t.wMonth), unsigned(t.wDay));
  EXPECT_EQ(regString(uninstallKey, "InstallDate"), today);
  EXPECT_EQ(regString(runKey, "Lumavera"), "\"" + exe + "\"");

  // The scripts PowerShell was given, in order, each through the safe runner arguments.
  auto runs = psRuns();
  ASSERT_EQ(runs.size(), 3u);
  for (const psRun& r : runs) EXPECT_EQ(r.args, "-NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand <script>");
  EXPECT_EQ(runs[0].script, ps::stopScript(prog));
  // The folder carries an apostrophe: doubled inside the literal.
  EXPECT_NE(runs[0].script.find("'" + doubled(prog) + "\\'"), std::string::npos);
  EXPECT_EQ(runs[1].script, ps::shortcutScript(prog, true));
  // The elevated PowerShell is the system's own, named by its full path: never a bare name that
  // Start-Process would look up on the inherited PATH.
  const std::string elevated = *win::systemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe";
  EXPECT_EQ(runs[2].script, "Start-Process '" + elevated +
                                "' -Verb RunAs -Wait -WindowStyle Hidden -ArgumentList '-NoProfile','-EncodedCommand','" +
                                ps::encPS(ps::firewallScript(prog)) + "'");
  EXPECT_EQ(runs[2].nested, ps::firewallScript(prog));
  EXPECT_NE(runs[2].nested.find("program='" + doubled(prog) + "\\Lumavera\\runtime\\win32-x64\\node.exe'"), std::string::npos);

  // The reports, in order, ending in onDone().
  auto p = pageCalls();
  ASSERT_GE(p.size(), 7u);
  EXPECT_EQ(p[0], "onProgress(1.0,\"Préparation du dossier…\",\"stop\")");
  EXPECT_EQ(p[1], "onProgress(4.0,\"Copie des fichiers…\",\"files\")");
  std::size_t i = 2;
  for (; p[i].rfind("onProgress(", 0) == 0 && p[i].find("\"Copie : ") != std::string::npos; ++i)
    EXPECT_NE(p[i].find(",\"files\")"), std::string::npos) << p[i];
  ASSERT_EQ(p.size(), i + 5);
  EXPECT_EQ(p[i], "onProgress(86.0,\"Réglages de base…\",\"config\")");
  EXPECT_EQ(p[i + 1], "onProgress(90.0,\"Raccourcis…\",\"links\")");
  EXPECT_EQ(p[i + 2], "onProgress(95.0,\"Autorisation des appareils du Wi-Fi…\",\"fw\")");
  EXPECT_EQ(p[i + 3], "onProgress(100.0,\"Terminé\",\"fw\")");
  EXPECT_EQ(p[i + 4], "onDone()");
  EXPECT_EQ(installer::rememberedFolder(), prog);
}

TEST_F(Engine, UpdateKeepsTheLibraryAndSettings) {
  auto before = json::decode(*services::info());
  ASSERT_TRUE(before);
  EXPECT_EQ(*before->as<json::Object>()->at("upgrade").as<bool>(), false);
  EXPECT_EQ(*before->as<json::Object>()->at("installDir").as<std::string>(), root + "\\Local\\Programs\\Lumavera");

  ASSERT_EQ(firstInstall(), "onDone()");
  std::string cfg = prog + "\\Lumavera\\config.json";
  ASSERT_TRUE(win::writeFile(cfg, R"({"autoSync":false,"zeta":[1,2],"Alpha":{"b":"x"},"mediaRoot":"E:\\Ailleurs"})"));
  ASSERT_TRUE(win::writeFile(prog + "\\Lumavera\\data\\library.db", "mes films"));

  auto i = json::decode(*services::info());
  ASSERT_TRUE(i);
  auto& o = *i->as<json::Object>();
  EXPECT_EQ(*o.at("upgrade").as<bool>(), true);
  EXPECT_EQ(*o.at("installDir").as<std::string>(), prog);
  EXPECT_EQ(*o.at("mediaDir").as<std::string>(), "E:\\Ailleurs");
  EXPECT_EQ(*o.at("oldVersion").as<std::string>(), "3.1");
  EXPECT_EQ(*o.at("version").as<std::string>(), "3.1");
  EXPECT_EQ(*o.at("needMB").as<double>(), 40);  // the sample payload is far below 1 MB

  ASSERT_TRUE(win::removeAll(log));
  ASSERT_EQ(install(opts(prog, media, false, false, false, false)), "onDone()");
  EXPECT_EQ(*win::readFile(cfg), "{\n \"Alpha\": {\n  \"b\": \"x\"\n },\n \"autoSync\": false,\n \"installed\": true,\n"
                                 " \"mediaRoot\": \"" + jsonEscaped(media) + "\",\n \"zeta\": [\n  1,\n  2\n ]\n}");
  EXPECT_EQ(*win::readFile(prog + "\\Lumavera\\data\\library.db"), "mes films");
  EXPECT_EQ(regString(runKey, "Lumavera"), "<none>");  // autostart off: removed
  auto runs = psRuns();
  ASSERT_EQ(runs.size(), 2u);  // no firewall run
  EXPECT_EQ(runs[1].script, ps::shortcutScript(prog, false));
  EXPECT_NE(runs[1].script.find("Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath (Join-Path "
                                "([Environment]::GetFolderPath('Desktop')) 'Lumavera.lnk')"),
            std::string::npos);
  auto p = pageCalls();
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[p.size() - 2], "onProgress(100.0,\"Terminé\",\"fw\")");
  for (const std::string& s : p) EXPECT_EQ(s.find("Wi-Fi"), std::string::npos);

  // A second install over it once more: the Run value absent stays absent, no error.
  ASSERT_EQ(install(opts(prog, media, false, false, false, false)), "onDone()");
}

TEST_F(Engine, InfoReadsTheEntryAsStored) {
  auto k = win::reg::create(uninstallKey, KEY_ALL_ACCESS);
  ASSERT_TRUE(k);
  ASSERT_TRUE(win::reg::setString(k->get(), "InstallLocation", prog + "\\"));
  auto field = [](const char* name) {
    auto v = json::decode(*services::info());
    return v->as<json::Object>()->at(name);
  };
  // The marker is a folder: not an installation.
  ASSERT_TRUE(win::mkdirAll(prog + "\\Lumavera\\server.js"));
  EXPECT_EQ(field("upgrade"), json::Value(false));
  EXPECT_EQ(field("installDir"), json::Value(root + "\\Local\\Programs\\Lumavera"));
  // The marker as a file, no version, no configuration: the stored text, trailing separator kept.
  ASSERT_TRUE(win::removeAll(prog + "\\Lumavera\\server.js"));
  ASSERT_TRUE(win::writeFile(prog + "\\Lumavera\\server.js", ""));
  EXPECT_EQ(field("upgrade"), json::Value(true));
  EXPECT_EQ(field("installDir"), json::Value(prog + "\\"));
  EXPECT_EQ(field("oldVersion"), json::Value(""));
  EXPECT_EQ(field("mediaDir"), json::Value(root + "\\Home\\Videos\\Lumavera"));
  // A location of another type counts as no installation.
  ASSERT_TRUE(win::reg::setDword(k->get(), "InstallLocation", 1));
  EXPECT_EQ(field("upgrade"), json::Value(false));
}

TEST_F(Engine, AFileHeldOpenIsReportedAndKept) {
  ASSERT_EQ(firstInstall(), "onDone()");
  std::string server = prog + "\\Lumavera\\server.js";
  std::string old = *win::readFile(server);
  startHeld(prog + "\\Lumavera.exe", "hold \"" + server + "\" 120");
  ASSERT_TRUE(waitFor([&] {  // held once nobody can open it any more
    win::unique_hfile h(CreateFileW(win::wide(server)->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    return !h;
  }));
  EXPECT_EQ(install(opts(prog, media, true, true, false, false)),
            "onError(\"Le fichier server.js est utilisé par un autre programme. Ferme Lumavera et réessaie.\")");
  EXPECT_FALSE(win::attributes(server + ".lvnew"));
  for (HANDLE h : held) TerminateProcess(h, 0), WaitForSingleObject(h, 10000), CloseHandle(h);
  held.clear();
  EXPECT_EQ(*win::readFile(server), old);
}

// Names the system rewrites are judged as the folders it makes: a media folder is refused
// exactly when the folder the system makes for it lies in the product folder.
TEST_F(Engine, MediaFoldersAreJudgedAsTheSystemMakesThem) {
  // As measured: accepted once, and the films then went with the product at its uninstall.
  auto r = installer::install(assets::payload(), opts(prog, prog + "\\Lumavera.\\Films", false, false, false, false));
  if (r)  // accepted after all: that install ends before anything else runs in the prefix
    waitFor([&] {
      auto p = pageCalls();
      return !p.empty() && isEnd(p.back());
    });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, engine::msgMediaInside);
  EXPECT_FALSE(win::attributes(prog));
  struct {
    const char* spelling;
    bool inside;
  } cases[] = {
      {"Lumavera.\\b", true}, {"Lumavera..\\b", false}, {"Lumavera \\b", false},
      {"Lumavera.", true},    {"Lumavera. .", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = root + "\\P" + std::to_string(++n), m = dir + "\\" + c.spelling;
    EXPECT_EQ(!engine::validate(dir, m, win::fullPath), c.inside) << c.spelling;
    // Where the system makes it. It cannot make every spelling ("Lumavera..\\b": the parent, made
    // as a last element, loses both dots, and the path then names "Lumavera.").
    const bool made = bool(win::mkdirAll(m));
    EXPECT_EQ(made && win::dirOK(dir + "\\Lumavera"), c.inside) << c.spelling << ": where the system made it";
  }
}

// One folder under every name that reaches it, at install: a media folder in the product folder
// is refused whichever name the page sends, by the check and by the install request alike, and
// nothing is made. The prefix is prepared from the Unix side (tests/engine/aliases.sh): a folder
// whose name is not 8.3, a drive letter naming it (what subst makes) and a folder link to it
// (Wine 8 makes no junction; it resolves a Unix symbolic link as Windows resolves one).
TEST_F(Engine, OneFolderUnderEveryName) {
  const auto base = win::getenv("LV_ALIAS_BASE"), drive = win::getenv("LV_ALIAS_DRIVE"),
             link = win::getenv("LV_ALIAS_LINK");
  if (!base || !drive || !link) GTEST_SKIP() << "run through tests/engine/aliases.sh";
  const auto shortOf = [](const std::string& p) {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetShortPathNameW(win::wide(p)->c_str(), buf.data(), DWORD(buf.size()));
    return win::narrow(std::wstring_view(buf.data(), n));
  };
  const std::string dir = *base + "\\Prog", product = dir + "\\Lumavera";
  const auto refusedEverywhere = [&](const std::string& program, const std::string& mediaDir) {
    const auto v = engine::validate(program, mediaDir, win::fullPath, installer::finalName);
    ASSERT_FALSE(v) << program << " | " << mediaDir;
    EXPECT_EQ(v.error().msg, engine::msgMediaInside);
    // The request as the page sends it, through the host's own names.
    auto r = services::install(opts(program, mediaDir, false, false, false, false));
    if (r)  // accepted after all: that install ends before anything else runs in the prefix
      waitFor([&] {
        auto p = pageCalls();
        return !p.empty() && isEnd(p.back());
      });
    ASSERT_FALSE(r) << program << " | " << mediaDir;
    EXPECT_EQ(r.error().msg, engine::msgMediaInside);
  };
  const std::string shortBase = shortOf(*base);
  ASSERT_NE(shortBase, *base);
  struct row {
    const char* spelling;
    std::string program, media;
  };
  // A fresh install: nothing of the program folder exists yet, so its name resolves through the
  // folder above it, the rest taken as given.
  std::vector<row> rows = {
      {"full", dir, product + "\\Films"},
      {"short alias of a parent", dir, shortBase + "\\Prog\\Lumavera\\Films"},
      {"short alias in the program folder", shortBase + "\\Prog", product + "\\Films"},
      {"trailing dot", dir, dir + "\\Lumavera.\\Films"},
      {"mixed case", dir, text::lower(dir) + "\\LUMAVERA\\films"},
      {"forward slashes", dir, "C:/" + dir.substr(3) + "/Lumavera/Films"},
      {"long form", dir, "\\\\?\\" + product + "\\Films"},
      {"substituted drive", dir, *drive + "\\Prog\\Lumavera\\Films"},
      {"folder link", dir, *link + "\\Prog\\Lumavera\\Films"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.spelling);
    refusedEverywhere(r.program, r.media);
    EXPECT_FALSE(win::attributes(dir)) << "made by a refused install";
  }
  // An update: the product folder is there, with short names of its own.
  ASSERT_TRUE(win::mkdirAll(product + "\\Films"));
  for (const row& r : std::vector<row>{{"short alias of the product folder", dir, shortOf(product) + "\\Films"},
                                       {"short alias of the films", dir, shortOf(product + "\\Films")},
                                       {"substituted drive", *drive + "\\Prog", product + "\\Films"}}) {
    SCOPED_TRACE(r.spelling);
    refusedEverywhere(r.program, r.media);
  }
  // Beside the product folder, under any name: accepted, and kept as the user wrote it.
  for (const std::string& beside : {shortBase + "\\Prog\\Médias", *drive + "\\Prog", *link + "\\Films"}) {
    const auto v = engine::validate(dir, beside, win::fullPath, installer::finalName);
    ASSERT_TRUE(v) << beside << ": " << v.error().msg;
    EXPECT_EQ(v->media, beside);
  }
  (void)win::removeAll(dir);
}

// A payload shaped like a dependency tree, deeper than 260 characters below the program folder.
TEST_F(Engine, APayloadDeeperThanMaxPathInstallsAndGoes) {
  std::string deep = "Lumavera/node_modules";
  while (deep.size() < 300) deep += "/module-name";
  deep += "/index.js";
  std::string target = prog + "\\" + deep;
  for (char& c : target)
    if (c == '/') c = '\\';
  ASSERT_GT(target.size(), 300u + prog.size());
  const auto archive = zipmake::make({{"Lumavera.exe", "exe"}, {"Lumavera/server.js", "server"}, {deep, "deep"}});
  ASSERT_EQ(install(opts(prog, media, false, false, false, false), archive), "onDone()");
  EXPECT_EQ(win::readFile(target).value_or("<missing>"), "deep");
  EXPECT_FALSE(win::attributes(target + ".lvnew"));
  // The uninstaller's removal, through the same wrapper.
  EXPECT_TRUE(win::removeAll(prog));
  EXPECT_FALSE(win::attributes(prog));
}

TEST_F(Engine, AMediaFolderThatCannotBeMadeEndsTheInstall) {
  ASSERT_TRUE(win::mkdirAll(media));
  ASSERT_TRUE(win::writeFile(media + "\\Films", "un fichier, pas un dossier"));
  EXPECT_EQ(install(opts(prog, media, true, true, false, false)),
            "onError(" + json::quote("Impossible de créer " + media + "\\Films : choisis un dossier où tu peux écrire.") + ")");
  EXPECT_TRUE(win::fileOK(prog + "\\Lumavera.exe"));
  EXPECT_TRUE(win::fileOK(prog + "\\Désinstaller Lumavera.exe"));
  EXPECT_FALSE(win::attributes(media + "\\Series"));
  EXPECT_FALSE(win::attributes(prog + "\\Lumavera\\config.json"));
  EXPECT_EQ(regString(uninstallKey, "DisplayName"), "<no key>");
  EXPECT_EQ(installer::rememberedFolder(), "");
}

// The message of an "onError(...)" call, decoded; "" for any other call.
std::string errorOf(const std::string& call) {
  if (!call.starts_with("onError(") || !call.ends_with(")")) return "";
  auto v = json::decode(std::string_view(call).substr(8, call.size() - 9));
  return v && v->as<std::string>() ? *v->as<std::string>() : "";
}

TEST_F(Engine, CopyFailuresCarryTheirMessages) {
  // A program folder below a file: the folder and the system's text for the failed step.
  ASSERT_TRUE(win::writeFile(root + "\\Fichier", ""));
  std::string under = root + "\\Fichier\\Lumavera";
  std::string msg = errorOf(install(opts(under, media, false, false, false, false)));
  EXPECT_TRUE(msg.starts_with("Impossible de créer " + under + " : mkdir " + root + "\\Fichier: ")) << msg;
  EXPECT_GT(msg.size(), ("Impossible de créer " + under + " : mkdir " + root + "\\Fichier: ").size()) << msg;

  // A damaged archive.
  std::vector<std::uint8_t> junk(100, 'x');
  EXPECT_EQ(errorOf(install(opts(prog, media, false, false, false, false), junk)),
            "Fichier d'installation endommagé : télécharge-le à nouveau.");

  // A temporary file that cannot be opened: a folder holds its name.
  ASSERT_TRUE(win::mkdirAll(prog + "\\Lumavera\\server.js.lvnew"));
  msg = errorOf(install(opts(prog, media, false, false, false, false)));
  EXPECT_TRUE(msg.starts_with("Écriture refusée dans " + prog + "\\Lumavera (open " + prog +
                              "\\Lumavera\\server.js.lvnew: ")) << msg;
  EXPECT_TRUE(msg.ends_with(")")) << msg;
  EXPECT_TRUE(win::dirOK(prog + "\\Lumavera\\server.js.lvnew"));
  ASSERT_TRUE(win::removeAll(prog));

  // A parent folder that cannot be made: the system's text alone.
  ASSERT_TRUE(win::mkdirAll(prog + "\\Lumavera"));
  ASSERT_TRUE(win::writeFile(prog + "\\Lumavera\\bin", ""));
  msg = errorOf(install(opts(prog, media, false, false, false, false)));
  EXPECT_TRUE(msg.starts_with("mkdir " + prog + "\\Lumavera\\bin: ")) << msg;
}

// A full disk, for real: diskfull.sh beside this file points the temporary file of an entry at
// /dev/full before it starts this test alone; elsewhere there is nothing to do.
TEST_F(Engine, AFullDiskIsReported) {
  auto dir = win::getenv("LV_FULL_PROGRAM");
  if (!dir) GTEST_SKIP() << "run through tests/engine/diskfull.sh";
  EXPECT_EQ(errorOf(install(opts(*dir, media, false, false, false, false))).rfind(
                "Écriture impossible (disque plein ?) : write " + *dir + "\\Lumavera\\server.js.lvnew: ", 0),
            0u);
}

TEST_F(Engine, RequestsThatStartNothing) {
  struct row { std::string opts, msg; } rows[] = {
      {"", "Choisis des dossiers complets (ex. C:\\…)."},
      {opts("C:dossier", media, false, false, false, false), "Choisis des dossiers complets (ex. C:\\…)."},
      {opts("C:\\", media, false, false, false, false), "Choisis un dossier, pas la racine d'un disque."},
      {opts(prog, prog + "/lumavera/Films", false, false, false, false),
       "Le dossier des films ne peut pas être à l'intérieur du dossier du programme."},
  };
  for (const row& r : rows) {
    auto res = services::install(r.opts);
    ASSERT_FALSE(res) << r.opts;
    EXPECT_EQ(res.error().msg, r.msg);
  }
  EXPECT_FALSE(win::attributes(prog));
  EXPECT_TRUE(pageCalls().empty());

  // One install at a time: a second request while the worker runs starts nothing.
  clearPage();
  ASSERT_TRUE(installer::install(assets::payload(), opts(prog, media, false, false, false, false)));
  auto second = services::install(opts(root + "\\Autre\\Lumavera", media, false, false, false, false));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().msg, "Une installation est déjà en cours.");
  ASSERT_TRUE(waitFor([&] {
    auto p = pageCalls();
    return !p.empty() && isEnd(p.back());
  }));
  EXPECT_EQ(pageCalls().back(), "onDone()");
  EXPECT_FALSE(win::attributes(root + "\\Autre"));
  // Free again once the page has heard the end.
  EXPECT_EQ(install(opts(prog, media, false, false, false, false)), "onDone()");
}

TEST_F(Engine, AFailedStartNeverLeavesTheInstallBusy) {
  // Each allocation of the request's own thread, failed in turn: whatever fails, the request is
  // answered in French or escapes before anything was started, and the next one is not refused
  // as busy. The archive is empty, so each started worker ends at once with its error.
  const std::string o = opts(prog, media, false, false, false, false);
  const std::span<const std::uint8_t> none;
  for (int nth = 1;; ++nth) {
    clearPage();
    lvtest::failAllocation(nth);
    Result<std::string> r = fail("threw");
    try {
      r = installer::install(none, o);
    } catch (const std::bad_alloc&) {  // before the flag: the router answers it
    }
    const bool failed = lvtest::disarm();
    if (r) {
      ASSERT_TRUE(waitFor([&] {
        auto p = pageCalls();
        return !p.empty() && isEnd(p.back());
      }));
    } else {
      EXPECT_TRUE(r.error().msg == "threw" || r.error().msg == "Erreur inattendue.")
          << "allocation " << nth << ": " << r.error().msg;
    }
    if (!failed) break;
  }
  clearPage();
  auto again = installer::install(none, o);
  ASSERT_TRUE(again) << again.error().msg;
  EXPECT_TRUE(waitFor([&] {
    auto p = pageCalls();
    return !p.empty() && isEnd(p.back());
  }));
}

TEST_F(Engine, LaunchStartsTheProductInItsFolder) {
  auto none = services::launch();  // nothing installed, nothing remembered
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().msg, "Lumavera.exe introuvable.");

  ASSERT_EQ(install(opts(prog, media, false, false, false, true)), "onDone()");  // launch option
  const std::string exe = prog + "\\Lumavera.exe";
  ASSERT_TRUE(waitFor([&] { return traceLines(exe).size() == 1; }));
  EXPECT_EQ(*services::launch(), "null");
  EXPECT_EQ(*services::launch(), "null");
  ASSERT_TRUE(waitFor([&] { return traceLines(exe).size() == 3; }));
  for (const std::string& line : traceLines(exe)) {
    std::string cwd = line.substr(0, line.find('\t'));
    while (cwd.size() > 1 && cwd.back() == '\\') cwd.pop_back();
    EXPECT_EQ(cwd, prog) << line;
    EXPECT_NE(line.find("Lumavera.exe"), std::string::npos);
  }

  // A later run of the installer: nothing remembered, the installation found through info.
  installer::forgetFolder();
  EXPECT_EQ(*services::launch(), "null");
  EXPECT_EQ(installer::rememberedFolder(), prog);
  ASSERT_TRUE(waitFor([&] { return traceLines(exe).size() == 4; }));

  // Lumavera.exe replaced by a folder.
  ASSERT_TRUE(waitFor([&] { return win::remove(exe).has_value() || !win::fileOK(exe); }));
  ASSERT_TRUE(win::mkdirAll(exe));
  auto gone = services::launch();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().msg, "Lumavera.exe introuvable.");
}

TEST_F(Engine, PowerShellRunner) {
  ASSERT_TRUE(win::powershell("Write-Output 'é𝄞'"));
  auto runs = psRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].script, "Write-Output 'é𝄞'");  // outside the BMP: a surrogate pair on the way
  // Started in the system folder, never in the installer's (often Downloads, which others write to).
  setEnv("LV_PS_CWD", root + "\\cwd");
  ASSERT_TRUE(win::powershell("Get-Location"));
  setEnv("LV_PS_CWD", "");
  EXPECT_EQ(text::lower(records(root + "\\cwd")), text::lower(*win::systemDir() + "\n"));
  setEnv("LV_PS_EXIT", "3");
  auto r = win::powershell("exit 3");
  setEnv("LV_PS_EXIT", "0");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().msg.find("3"), std::string::npos);

  // PowerShell absent: the install goes on without it.
  ASSERT_TRUE(win::remove(*win::powershellExe()));
  EXPECT_FALSE(win::powershell("x"));
  EXPECT_EQ(install(opts(prog, media, true, false, true, false)), "onDone()");
  EXPECT_TRUE(win::fileOK(prog + "\\Lumavera.exe"));
  installStandin();  // back for whatever runs next in the prefix
}

TEST_F(Engine, FoldersOnWinesDrives) {
  auto top = json::decode(*services::listDir(""));
  ASSERT_TRUE(top);
  auto& o = *top->as<json::Object>();
  EXPECT_TRUE(o.at("parent").isNull());
  auto& dirs = *o.at("dirs").as<json::Array>();
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(*dirs[0].as<json::Object>()->at("name").as<std::string>(), "Mon dossier personnel");
  EXPECT_EQ(*dirs[0].as<json::Object>()->at("path").as<std::string>(), root + "\\Home");
  EXPECT_EQ(*dirs[1].as<json::Object>()->at("name").as<std::string>(), "Vidéos");
  EXPECT_EQ(*dirs[1].as<json::Object>()->at("path").as<std::string>(), root + "\\Home\\Videos");
  bool sawC = false;
  for (std::size_t k = 2; k < dirs.size(); ++k) {
    auto& e = *dirs[k].as<json::Object>();
    std::string path = *e.at("path").as<std::string>();
    std::string name = *e.at("name").as<std::string>();
    EXPECT_EQ(path.size(), 3u);
    EXPECT_EQ(name.rfind(path, 0), 0u);
    EXPECT_TRUE(name == path || name.substr(3, 2) == "  ") << name;
    if (path == "C:\\") sawC = true;
  }
  EXPECT_TRUE(sawC);

  for (const char* d : {"zèbre", "Beta", "alpha", ".cache", "$Recycle", "System Volume Information", "caché"})
    ASSERT_TRUE(win::mkdirAll(root + "\\Home\\" + d));
  SetFileAttributesW(win::wide(root + "\\Home\\caché")->c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(win::writeFile(root + "\\Home\\fichier.txt", "x"));
  std::string slashed = root + "/Home/";
  for (char& c : slashed)
    if (c == '\\') c = '/';
  auto listed = json::decode(*services::listDir(slashed));
  ASSERT_TRUE(listed);
  auto& l = *listed->as<json::Object>();
  EXPECT_EQ(*l.at("path").as<std::string>(), root + "\\Home");
  EXPECT_EQ(*l.at("parent").as<std::string>(), root);
  std::vector<std::string> names;
  for (auto& v : *l.at("dirs").as<json::Array>()) names.push_back(*v.as<json::Object>()->at("name").as<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "zèbre"}));
  EXPECT_EQ(*json::decode(*services::listDir("C:\\"))->as<json::Object>()->at("parent").as<std::string>(), "");

  auto missing = services::listDir(root + "\\Nulle\\part\\");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().msg, "Dossier illisible : " + root + "\\Nulle\\part");
  EXPECT_EQ(services::listDir(root + "\\Home\\fichier.txt").error().msg, "Dossier illisible : " + root + "\\Home\\fichier.txt");

  auto made = services::mkSub(root + "\\Home", "  Nouveau dossier \t");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, json::quote(root + "\\Home\\Nouveau dossier"));
  EXPECT_TRUE(win::dirOK(root + "\\Home\\Nouveau dossier"));
  EXPECT_EQ(*services::mkSub(root + "\\Home", "Nouveau dossier"), *made);
  EXPECT_EQ(services::mkSub(root + "\\Home", "a:b").error().msg, "Nom de dossier invalide.");
  EXPECT_EQ(services::mkSub(root + "\\Home", " ").error().msg, "Nom de dossier invalide.");
  EXPECT_EQ(services::mkSub(root + "\\Home", "fichier.txt").error().msg,
            "Impossible de créer « " + root + "\\Home\\fichier.txt ».");

  auto freeHere = std::stoll(*services::freeMB(root + "\\pas\\encore\\créé"));
  EXPECT_GE(freeHere, 0);
  EXPECT_EQ(*services::freeMB("Q:\\nulle\\part"), "-1");
}

}  // namespace
