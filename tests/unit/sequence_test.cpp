#include "setup/sequence.h"

#include <gtest/gtest.h>
#include <lvconfig.h>

#include <map>

#include "common/json.h"
#include "enginetest.h"
#include "setup/ps.h"
#include "zipmake.h"

namespace {

constexpr std::string_view psExe = "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe";

using namespace enginetest;
using namespace std::chrono_literals;

// What the sequence did to the registry, one line per operation.
struct fakeHost : engine::installHost {
  hookFs files;
  fakeClock time;
  std::vector<std::string> reports, scripts, registry;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(7228, 0x4D);
  bool keysFail = false;

  struct key : engine::regKey {
    fakeHost& h;
    std::string name;
    key(fakeHost& host, std::string n) : h(host), name(std::move(n)) {}
    ~key() override { h.registry.push_back("close " + name); }
    Status setString(const std::string& n, const std::string& v) override {
      h.registry.push_back(n + "=" + v);
      return fail("ignored");
    }
    Status setDword(const std::string& n, std::uint32_t v) override {
      h.registry.push_back(n + "=dword:" + std::to_string(v));
      return {};
    }
    Status deleteValue(const std::string& n) override {
      h.registry.push_back("delete " + n);
      return fail("ignored");
    }
  };

  engine::fileSystem& fs() override { return files; }
  engine::clock& clk() override { return time; }
  void progress(std::string_view label, std::string_view k, double pct) override {
    char b[16];
    std::snprintf(b, sizeof b, "%.1f ", pct);
    reports.push_back(b + std::string(k) + " " + std::string(label));
  }
  Status powershell(const std::string& script) override {
    scripts.push_back(script);
    return fail("powershell.exe: not found");
  }
  Result<std::string> powershellExe() override { return std::string(psExe); }
  Result<std::unique_ptr<engine::regKey>> openKey(const std::string& subkey, engine::regAccess a) override {
    registry.push_back(std::string(a == engine::regAccess::all ? "open all " : "open set ") + subkey);
    if (keysFail) return fail("access denied");
    return std::unique_ptr<engine::regKey>(std::make_unique<key>(*this, subkey));
  }
  std::string today() override { return "20270305"; }
  std::span<const std::uint8_t> uninstallerImage() override { return image; }
};

struct Sequence : ::testing::Test {
  tempDir tmp;
  engine::folders dirs{tmp / "Prog\\Lumavera", tmp / "Vidéos\\Lumavera"};
  fakeHost host;
  std::vector<std::uint8_t> archive = zipmake::make({
      {.name = "Lumavera.exe", .data = std::string(3000, 'L')},
      {.name = "Lumavera/server.js", .data = "require('x')"},
  });
  Status run(engine::installOpts o) { return engine::doInstall(archive, dirs, o, host); }
};

TEST_F(Sequence, EverythingChosen) {
  ASSERT_TRUE(run({.desktop = true, .autostart = true, .firewall = true, .launch = true}));
  EXPECT_EQ(host.reports, (std::vector<std::string>{
                              "1.0 stop Préparation du dossier…",
                              "4.0 files Copie des fichiers…",
                              "86.0 config Réglages de base…",
                              "90.0 links Raccourcis…",
                              "95.0 fw Autorisation des appareils du Wi-Fi…",
                              "100.0 fw Terminé",
                          }));
  EXPECT_EQ(host.scripts, (std::vector<std::string>{
                              ps::stopScript(dirs.program),
                              ps::shortcutScript(dirs.program, true),
                              ps::elevationCommand(psExe, ps::firewallScript(dirs.program)),
                          }));
  EXPECT_EQ(host.time.sleeps, std::vector<std::chrono::milliseconds>{600ms});

  EXPECT_EQ(slurp(dirs.program + "\\Lumavera.exe"), std::string(3000, 'L'));
  EXPECT_EQ(slurp(dirs.program + "\\Désinstaller Lumavera.exe"), std::string(7228, 'M'));
  EXPECT_TRUE(fs::is_directory(native(dirs.media + "\\Films")));
  EXPECT_TRUE(fs::is_directory(native(dirs.media + "\\Series")));
  EXPECT_TRUE(fs::is_directory(native(dirs.program + "\\Lumavera\\data")));
  EXPECT_EQ(slurp(dirs.program + "\\Lumavera\\config.json"),
            "{\n \"autoSync\": true,\n \"hostname\": \"lumavera\",\n \"installed\": true,\n \"mediaRoot\": " +
                json::quote(dirs.media) + "\n}");
  EXPECT_FALSE(fs::exists(native(dirs.program + "\\Lumavera\\config.json.tmp")));

  // 3000 + 12 + 7228 bytes are 10 KiB; the configuration file adds less than one.
  const std::string exe = dirs.program + "\\Lumavera.exe";
  EXPECT_EQ(host.registry, (std::vector<std::string>{
                               "open all Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera",
                               "DisplayName=Lumavera",
                               "DisplayVersion=" LV_VERSION,
                               "Publisher=" LV_PUBLISHER,
                               "URLInfoAbout=" LV_PUBLISHER_URL,
                               "HelpLink=" LV_PUBLISHER_URL,
                               "DisplayIcon=" + exe + ",0",
                               "InstallLocation=" + dirs.program,
                               "UninstallString=\"" + dirs.program + "\\Désinstaller Lumavera.exe\"",
                               "NoModify=dword:1",
                               "NoRepair=dword:1",
                               "EstimatedSize=dword:10",
                               "InstallDate=20270305",
                               "close Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera",
                               "open set Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               "Lumavera=\"" + exe + "\"",
                               "close Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           }));
}

TEST_F(Sequence, NothingChosenOnAnUpdate) {
  put(dirs.program + "\\Lumavera\\config.json", R"({"autoSync":false,"mediaRoot":"old","theme":"dark"})");
  put(dirs.program + "\\notes.txt", "left alone");
  ASSERT_TRUE(run({}));
  EXPECT_EQ(host.reports.back(), "100.0 fw Terminé");
  EXPECT_EQ(host.reports.size(), 5u);  // no 95
  EXPECT_EQ(host.scripts.size(), 2u);
  EXPECT_EQ(host.scripts[1], ps::shortcutScript(dirs.program, false));
  EXPECT_EQ(host.registry.end()[-2], "delete Lumavera");
  EXPECT_EQ(slurp(dirs.program + "\\Lumavera\\config.json"),
            "{\n \"autoSync\": false,\n \"installed\": true,\n \"mediaRoot\": " + json::quote(dirs.media) +
                ",\n \"theme\": \"dark\"\n}");
  EXPECT_EQ(slurp(dirs.program + "\\notes.txt"), "left alone");
}

TEST_F(Sequence, MediaFolderRefused) {
  put(tmp / "Vidéos", "a file where the media folder's parent should be");
  const auto st = run({.desktop = true, .autostart = true, .firewall = true});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg,
            "Impossible de créer " + dirs.media + "\\Films : choisis un dossier où tu peux écrire.");
  EXPECT_EQ(host.reports.back(), "86.0 config Réglages de base…");
  EXPECT_EQ(host.scripts.size(), 1u);  // the stop script only
  EXPECT_TRUE(host.registry.empty());
  EXPECT_EQ(slurp(dirs.program + "\\Lumavera\\server.js"), "require('x')");
  EXPECT_EQ(slurp(dirs.program + "\\Désinstaller Lumavera.exe"), std::string(7228, 'M'));
  EXPECT_FALSE(fs::exists(native(dirs.program + "\\Lumavera\\config.json")));
}

TEST_F(Sequence, ProgramFolderRefused) {
  put(tmp / "Prog", "a file");
  const auto st = run({});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().msg.starts_with("Impossible de créer " + dirs.program + " : mkdir " + dirs.program))
      << st.error().msg;
  EXPECT_EQ(host.reports, std::vector<std::string>{"1.0 stop Préparation du dossier…"});
  EXPECT_TRUE(host.scripts.empty());
}

TEST_F(Sequence, CopyFailureEndsTheSequence) {
  archive = zipmake::make({{.name = "a.txt", .data = "abc", .badCrc = true}});
  const auto st = run({.firewall = true});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, engine::msgDamaged);
  EXPECT_EQ(host.reports.back(), "4.0 files Copie des fichiers…");
  EXPECT_FALSE(fs::exists(native(dirs.program + "\\Désinstaller Lumavera.exe")));
}

TEST_F(Sequence, IgnoredFailures) {
  host.keysFail = true;
  put(dirs.program + "\\Lumavera\\data", "a file in the data folder's place");
  // The uninstaller cannot be written: a folder stands in its place.
  ASSERT_TRUE(host.files.mkdirAll(dirs.program + "\\Désinstaller Lumavera.exe"));
  ASSERT_TRUE(run({.firewall = true}));
  EXPECT_EQ(host.reports.back(), "100.0 fw Terminé");
  EXPECT_EQ(host.registry, (std::vector<std::string>{
                               "open all Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera",
                               "open set Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           }));
  EXPECT_EQ(host.scripts.size(), 3u);
  EXPECT_NE(slurp(dirs.program + "\\Lumavera\\config.json"), "<missing>");
}

TEST(Uninstall, Entry) {
  const auto v = engine::uninstallEntry("C:\\P\\Lumavera", 5 * 1024 * 1024 + 1023, "20270305");
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[10].name, "EstimatedSize");
  EXPECT_EQ(std::get<std::uint32_t>(v[10].value), 5u * 1024);
  EXPECT_EQ(std::get<std::uint32_t>(engine::uninstallEntry("C:\\P", (std::uint64_t(1) << 42) + 2048, "")[10].value),
            2u);  // kept in 32 bits
  EXPECT_EQ(std::get<std::string>(v[7].value), "\"C:\\P\\Lumavera\\Désinstaller Lumavera.exe\"");
}

TEST(Uninstall, DateText) {
  EXPECT_EQ(engine::dateText(2027, 3, 5), "20270305");
  EXPECT_EQ(engine::dateText(2030, 12, 31), "20301231");
}

}  // namespace
