#include "setup/bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Bridge, ScriptIsTheTwoLinesThePageRelieOn) {
  EXPECT_EQ(bridge::script.size(), 337u);
  const auto nl = bridge::script.find('\n');
  ASSERT_NE(nl, std::string_view::npos);
  EXPECT_EQ(bridge::script.find('\n', nl + 1), std::string_view::npos);
  EXPECT_TRUE(bridge::script.starts_with("(function(){var seq=0,P={};window.__lvReply="));
  EXPECT_EQ(bridge::script.substr(nl - 1, 2), ";\n");
  EXPECT_TRUE(bridge::script.substr(nl + 1).starts_with("window.lv=function(m){"));
  EXPECT_TRUE(bridge::script.ends_with("JSON.stringify({id:id,method:m,params:a}))})};})();"));
}

TEST(Bridge, ReplyCall) {
  EXPECT_EQ(bridge::replyCall(7, true, "null"), "window.__lvReply(7,true,null)");
  EXPECT_EQ(bridge::replyCall(7, true, ""), "window.__lvReply(7,true,null)");
  EXPECT_EQ(bridge::replyCall(3, false, bridge::jsStr("action inconnue")),
            "window.__lvReply(3,false,\"action inconnue\")");
  EXPECT_EQ(bridge::replyCall(-9007199254740993, true, "{\"a\":1}"),
            "window.__lvReply(-9007199254740993,true,{\"a\":1})");
}

TEST(Bridge, ProgressCallHasOneDigitAndPercentFirst) {
  const struct {
    double percent;
    const char* written;
  } cases[] = {{37.46, "37.5"}, {100, "100.0"}, {4, "4.0"}, {0, "0.0"}, {84.04, "84.0"}, {1, "1.0"}};
  for (const auto& c : cases)
    EXPECT_EQ(bridge::progressCall("Copie : a\"b", "files", c.percent),
              std::string("onProgress(") + c.written + ",\"Copie : a\\\"b\",\"files\")")
        << c.percent;
}

TEST(Bridge, JsStr) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"dit \"oui\"", "\"dit \\\"oui\\\"\""},
      {"C:\\Prog\\Lumavera", "\"C:\\\\Prog\\\\Lumavera\""},
      {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"Préparation du dossier… l’été 🎬", "\"Préparation du dossier… l’été 🎬\""},
      {"</script>", "\"</script>\""},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::jsStr(c.in), c.out) << c.in;
}

TEST(Bridge, DecodeTakesTheThreeKeys) {
  auto r = bridge::decode(R"({"id":12,"method":"mkdir","params":["C:\\Prog", 3, null, {"a":[1]}]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, 12);
  EXPECT_EQ(r->method, "mkdir");
  ASSERT_EQ(r->params.size(), 4u);
  EXPECT_EQ(r->params[0], "\"C:\\\\Prog\"");
  EXPECT_EQ(r->params[3], "{\"a\":[1]}");
  EXPECT_EQ(r->param(0), "C:\\Prog");
}

TEST(Bridge, DecodeLeavesMissingKeysEmptyAndIgnoresUnknownOnes) {
  const struct {
    const char* text;
    std::int64_t id;
    const char* method;
    std::size_t params;
  } cases[] = {
      {"{}", 0, "", 0},
      {R"({"method":"info"})", 0, "info", 0},
      {R"({"id":5})", 5, "", 0},
      {R"({"id":1,"method":"info","params":[],"extra":{"x":[true]}})", 1, "info", 0},
      {R"( {"params":[1,2],"id":-3} )", -3, "", 2},
      {R"({"id":9223372036854775807,"method":"Info"})", INT64_MAX, "Info", 0},
  };
  for (const auto& c : cases) {
    auto r = bridge::decode(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->id, c.id) << c.text;
    EXPECT_EQ(r->method, c.method) << c.text;
    EXPECT_EQ(r->params.size(), c.params) << c.text;
  }
}

TEST(Bridge, DecodeDropsWhatIsNotARequest) {
  const char* cases[] = {
      "",
      "not json",
      R"({"id":1,"method":"info","params":[]} trailing)",
      R"({"id":1,"method":"info","params":[)",
      "[1,2]",
      "\"text\"",
      "null",
      "42",
      R"({"id":"1","method":"info"})",
      R"({"id":1.5,"method":"info"})",
      R"({"id":1e2,"method":"info"})",
      R"({"id":1.0,"method":"info"})",
      R"({"id":9223372036854775808,"method":"info"})",
      R"({"id":null,"method":"info"})",
      R"({"id":1,"method":7})",
      R"({"id":1,"method":null})",
      R"({"id":1,"method":["info"]})",
      R"({"id":1,"method":"info","params":"x"})",
      R"({"id":1,"method":"info","params":{}})",
      R"({"id":1,"method":"info","params":null})",
  };
  for (const auto* c : cases) EXPECT_FALSE(bridge::decode(c)) << c;
}

TEST(Bridge, ParamIsTextOrEmpty) {
  auto r = bridge::decode(R"({"id":1,"method":"m","params":["a\u00e9\"b",1,null,true,{},["x"],""]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->param(0), "aé\"b");
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(r->param(i), "") << i;
  EXPECT_EQ(r->param(SIZE_MAX), "");
}

}  // namespace
