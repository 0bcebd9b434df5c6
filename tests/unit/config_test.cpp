#include "setup/config.h"

#include <gtest/gtest.h>

namespace {

using engine::configText;
using engine::parseCfg;

std::string written(std::string_view fileBytes, std::string_view media) {
  auto t = configText(parseCfg(fileBytes), media);
  EXPECT_TRUE(t);
  return t ? *t : "";
}

TEST(Config, Parse) {
  EXPECT_TRUE(parseCfg(R"({"a":1})"));
  EXPECT_TRUE(parseCfg(" \n{}\t"));
  for (const char* bad : {"", "null", "[]", "[{}]", "\"x\"", "3", "{", "{} {}", "{}x", "\xEF\xBB\xBF{}",
                          "// c\n{}", "{\"a\":1,}"})
    EXPECT_FALSE(parseCfg(bad)) << bad;
}

TEST(Config, Fresh) {
  EXPECT_EQ(written("", "D:\\Vidéos\\Lumavera"),
            "{\n"
            " \"autoSync\": true,\n"
            " \"hostname\": \"lumavera\",\n"
            " \"installed\": true,\n"
            " \"mediaRoot\": \"D:\\\\Vidéos\\\\Lumavera\"\n"
            "}");
}

TEST(Config, ReplacedWhenNotAnObject) {
  const std::string fresh = written("", "M:\\");
  for (const char* bad : {"not json", "[1,2]", "null", "{\"a\":1", "{\"installed\":false} trailing"})
    EXPECT_EQ(written(bad, "M:\\"), fresh) << bad;
}

TEST(Config, MergeKeepsWhatTheProductWrote) {
  const char* existing =
      R"({"zeta":[1,{"b":null,"a":"x"}],"autoSync":false,"installed":false,"mediaRoot":"old","Port":8096,)"
      R"("big":12345678901234567890,"empty":{},"list":[],"ratio":0.5})";
  EXPECT_EQ(written(existing, "E:\\Films & <séries>"),
            "{\n"
            " \"Port\": 8096,\n"
            " \"autoSync\": false,\n"
            " \"big\": 12345678901234567000,\n"
            " \"empty\": {},\n"
            " \"installed\": true,\n"
            " \"list\": [],\n"
            " \"mediaRoot\": \"E:\\\\Films \\u0026 \\u003cséries\\u003e\",\n"
            " \"ratio\": 0.5,\n"
            " \"zeta\": [\n"
            "  1,\n"
            "  {\n"
            "   \"a\": \"x\",\n"
            "   \"b\": null\n"
            "  }\n"
            " ]\n"
            "}");
}

TEST(Config, NoHostnameAddedToAnExistingObject) {
  EXPECT_EQ(written("{}", "C:\\M"), "{\n \"installed\": true,\n \"mediaRoot\": \"C:\\\\M\"\n}");
}

}  // namespace
