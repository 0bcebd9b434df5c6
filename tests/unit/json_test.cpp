#include "common/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::string_literals;
using json::Array;
using json::Object;
using json::Value;

struct Case {
  std::string in;
  std::string want;
};

TEST(Json, DecodeThenEncode) {
  const Case cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"\t\r\nfalse\n", "false"},
      {"0", "0"},
      {"-0", "0"},
      {"12.5e1", "125"},
      {"1E2", "100"},
      {"-1.5e-3", "-0.0015"},
      {"1e-400", "0"},  // too small for a double: zero
      {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       "0"},
      {"9007199254740993", "9007199254740992"},  // beyond 2^53, rounded
      {"\"\"", "\"\""},
      {R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\b\f\n\r\t")"},
      {R"("\u00e9\u00C9")", "\"éÉ\""},
      {R"("\ud83c\udfac")", "\"\xF0\x9F\x8E\xAC\""},
      {R"("\ud83c")", "\"\xEF\xBF\xBD\""},           // lone high surrogate
      {R"("\udfac\ud83c")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {R"("\ud83c\u0041")", "\"\xEF\xBF\xBD" "A\""},  // high surrogate, then a plain escape
      {R"("\u0000")", R"("\u0000")"},
      {"\"a\xFFz\"", "\"a\xEF\xBF\xBDz\""},           // a bad byte in a string
      {"\"\xE2\x80\xA8\"", R"("\u2028")"},
      {"[]", "[]"},
      {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
      {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})"},
      {R"({"k":1,"k":2})", R"({"k":2})"},  // the last duplicate wins
      {R"({"é":1,"z":2,"Z":3})", R"({"Z":3,"z":2,"é":1})"},
      {R"({"a":{"c":[true,null],"b":"x"}})", R"({"a":{"b":"x","c":[true,null]}})"},
  };
  for (const Case& c : cases) {
    const auto v = json::decode(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().msg;
    EXPECT_EQ(json::encode(*v), c.want) << c.in;
  }
}

TEST(Json, DecodeFails) {
  const std::string cases[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{} // note",
      "/* note */ {}",
      "{}{}",
      "{} x",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{a:1}",
      "{'a':1}",
      "{\"a\" 1}",
      "{\"a\":}",
      "[1 2]",
      "[",
      "{",
      "\"abc",
      "\"a\nb\"",  // a raw control character
      "\"\\x41\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\",
      "01",
      "-",
      "+1",
      ".5",
      "1.",
      "1e",
      "1e+",
      "0x10",
      "1e400",
      "-1e400",
      "NaN",
      "Infinity",
      "tru",
      "nul",
      "True",
      "\x00"s,
      "1\x00"s,
  };
  for (const std::string& c : cases) EXPECT_FALSE(json::decode(c)) << c;
}

// The reader without numbers takes and refuses what decode does, the edge of the double range
// included, and reads each number as 0.
TEST(Json, NoNumbersAsDecode) {
  // 2^1024 - 2^970, the least magnitude that rounds to infinity, and the integer below it.
  const std::string bound =
      "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070"
      "9633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447"
      "5730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904"
      "174497792";
  std::string below = bound;
  below.back() = '1';
  const std::string cases[] = {
      "1e308", "1e309", "-1e309", "1e999", "1E+999", "1e-99999", "0e99999", "-0.0e400", "10e307",
      "17976931348623157e292", "1.7976931348623158e308", "1.797693134862315807e308", "1.7976931348623159e308",
      bound, "-" + bound, bound + ".0", bound.substr(0, 100) + "." + bound.substr(100) + "e208",
      below, below + ".999999999999999999999", "0." + bound + "e309", "0." + below + "0e309",
      "[1,2e400]", R"({"mediaRoot":"D:\\M","n":1e999})", R"({"mediaRoot":"D:\\M","n":-1.5e3})",
  };
  for (const std::string& c : cases) {
    const auto a = json::decode(c), b = json::decodeNoNumbers(c);
    EXPECT_EQ(bool(a), bool(b)) << c;
  }
  EXPECT_FALSE(json::decodeNoNumbers(bound));
  EXPECT_TRUE(json::decodeNoNumbers(below));
  const auto v = json::decodeNoNumbers(R"({"mediaRoot":"D:\\M","n":-1.5e3,"l":[7]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::encode(*v), R"({"l":[0],"mediaRoot":"D:\\M","n":0})");
}

TEST(Json, NestingLimit) {
  const auto nested = [](int n) { return std::string(std::size_t(n), '[') + std::string(std::size_t(n), ']'); };
  EXPECT_TRUE(json::decode(nested(json::maxDepth)));
  EXPECT_FALSE(json::decode(nested(json::maxDepth + 1)));
  EXPECT_FALSE(json::decode(std::string(100000, '[')));  // no stack exhaustion
  std::string objects;
  for (int i = 0; i <= json::maxDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(std::size_t(json::maxDepth + 1), '}');
  EXPECT_FALSE(json::decode(objects));
  EXPECT_FALSE(json::rawElements(nested(json::maxDepth + 2)));
}

TEST(Json, Access) {
  const auto v = json::decode(R"({"mediaRoot":"D:\\Médias","n":3,"list":[1]})");
  ASSERT_TRUE(v);
  const Object* o = v->as<Object>();
  ASSERT_TRUE(o);
  EXPECT_EQ(*o->at("mediaRoot").as<std::string>(), "D:\\Médias");
  EXPECT_EQ(*o->at("n").as<double>(), 3);
  EXPECT_EQ(o->at("n").as<std::string>(), nullptr);
  EXPECT_EQ(o->at("list"), Value(Array{Value(1)}));
  EXPECT_TRUE(json::decode("null")->isNull());
}

TEST(Json, RawMembers) {
  const auto m = json::rawMembers(R"( {"id": 7 ,"method":"info","params":[ "a\"b" ,{"x":[1]}, null ],"x":{}} )");
  ASSERT_TRUE(m) << m.error().msg;
  EXPECT_EQ(m->size(), 4u);
  EXPECT_EQ(m->at("id"), "7");
  EXPECT_EQ(m->at("method"), "\"info\"");
  EXPECT_EQ(m->at("params"), R"([ "a\"b" ,{"x":[1]}, null ])");
  const auto e = json::rawElements(m->at("params"));
  ASSERT_TRUE(e);
  ASSERT_EQ(e->size(), 3u);
  EXPECT_EQ((*e)[0], R"("a\"b")");
  EXPECT_EQ((*e)[1], R"({"x":[1]})");
  EXPECT_EQ((*e)[2], "null");
  EXPECT_EQ(json::rawMembers(R"({"a":1,"a":2})")->at("a"), "2");
  EXPECT_EQ(json::rawMembers(R"({"\u0061":1})")->count("a"), 1u);
  EXPECT_TRUE(json::rawMembers("{}")->empty());
  EXPECT_TRUE(json::rawElements(" [ ] ")->empty());
  for (const char* bad : {"[]", "null", "{\"a\":1} x", "{\"a\":1", "{\"a\":[1,]}", "\"{}\""})
    EXPECT_FALSE(json::rawMembers(bad)) << bad;
  for (const char* bad : {"{}", "[1,]", "[1] [2]", "1"}) EXPECT_FALSE(json::rawElements(bad)) << bad;
}

TEST(Json, Integer) {
  EXPECT_EQ(json::integer("0"), 0);
  EXPECT_EQ(json::integer("-0"), 0);
  EXPECT_EQ(json::integer("42"), 42);
  EXPECT_EQ(json::integer("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(json::integer("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  for (const char* bad : {"9223372036854775808", "-9223372036854775809", "1.0", "1e2", "01", "-", "",
                          "\"1\"", " 1", "+1", "null"})
    EXPECT_FALSE(json::integer(bad)) << bad;
}

TEST(Json, Quote) {
  const Case cases[] = {
      {"", R"("")"},
      {"Copie : node.exe", R"("Copie : node.exe")"},
      {"dit \"oui\"\\non", R"("dit \"oui\"\\non")"},
      {"a\nb\r\tc\b\f", R"("a\nb\r\tc\b\f")"},
      {"\x01\x1f\x7f"s, "\"\\u0001\\u001f\x7f\""},
      {"\0"s, R"("\u0000")"},
      {"<script>&", R"("<script>&")"},  // kept: the page's scripts take them as they are
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"Préparation du dossier…", "\"Préparation du dossier…\""},
      {"\xF0\x9F\x8E\xAC", "\"\xF0\x9F\x8E\xAC\""},
      {"bad\xC3", "\"bad\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json::quote(c.in), c.want) << c.in;
}

TEST(Json, Number) {
  struct NumCase {
    double in;
    const char* want;
  };
  const NumCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {303, "303"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5, "1.5"},
      {-37.46, "-37.46"},
      {123456789012, "123456789012"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {-1e21, "-1e+21"},
      {1e300, "1e+300"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {100, "100"},
      {1e6, "1000000"},
      {0.5, "0.5"},
  };
  for (const NumCase& c : cases) EXPECT_EQ(json::number(c.in), c.want) << c.want;
}

TEST(Json, NonFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json::encode(Value(Array{Value(nan), Value(inf), Value(-inf)})), "[null,null,null]");
  EXPECT_FALSE(json::encodeCfg(Value(Object{{"a", Value(Array{Value(nan)})}})));
  EXPECT_FALSE(json::encodeCfg(Value(inf)));
}

TEST(Json, ConfigLayout) {
  Object fresh;
  fresh["autoSync"] = true;
  fresh["hostname"] = "lumavera";
  fresh["installed"] = true;
  fresh["mediaRoot"] = "C:\\Users\\Léa\\Videos\\Lumavera";
  EXPECT_EQ(*json::encodeCfg(Value(fresh)),
            "{\n"
            " \"autoSync\": true,\n"
            " \"hostname\": \"lumavera\",\n"
            " \"installed\": true,\n"
            " \"mediaRoot\": \"C:\\\\Users\\\\Léa\\\\Videos\\\\Lumavera\"\n"
            "}");

  const auto read = json::decode(
      R"({"port":8096,"Zeta":null,"mediaRoot":"D:\\<a&b>","autoSync":false,)"
      R"("nested":{"list":[1,"x",[],{},[2]],"empty":{}},"ratio":1e21,"small":1e-7,"line":"\u2028\u0007"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*json::encodeCfg(*read),
            "{\n"
            " \"Zeta\": null,\n"
            " \"autoSync\": false,\n"
            " \"line\": \"\\u2028\\u0007\",\n"
            " \"mediaRoot\": \"D:\\\\\\u003ca\\u0026b\\u003e\",\n"
            " \"nested\": {\n"
            "  \"empty\": {},\n"
            "  \"list\": [\n"
            "   1,\n"
            "   \"x\",\n"
            "   [],\n"
            "   {},\n"
            "   [\n"
            "    2\n"
            "   ]\n"
            "  ]\n"
            " },\n"
            " \"port\": 8096,\n"
            " \"ratio\": 1e+21,\n"
            " \"small\": 1e-7\n"
            "}");
  EXPECT_EQ(*json::encodeCfg(Value(Object{})), "{}");
  EXPECT_EQ(*json::encodeCfg(Value(Array{})), "[]");
  EXPECT_EQ(*json::encodeCfg(Value(Object{{"<k>", Value("\xFF")}})), "{\n \"\\u003ck\\u003e\": \"\xEF\xBF\xBD\"\n}");
}

TEST(Json, ConfigRoundTrip) {
  const std::string texts[] = {
      R"({"a":[1,2.5,-3e-9,{"b":[]}],"c":"é\u2029\"\\","d":{"e":{"f":null}}})",
      R"({"big":1.7976931348623157e308,"tiny":5e-324,"neg":-0.1})",
  };
  for (const std::string& t : texts) {
    const auto v = json::decode(t);
    ASSERT_TRUE(v);
    const auto out = json::encodeCfg(*v);
    ASSERT_TRUE(out);
    const auto back = json::decode(*out);
    ASSERT_TRUE(back) << *out;
    EXPECT_EQ(*back, *v) << *out;
    EXPECT_EQ(json::decode(json::encode(*v)).value(), *v);
  }
}


TEST(Json, BuildingValues) {
  const std::uint64_t big = 263106127;
  Object o{{"n", Value(big)}, {"i", Value(-3)}, {"s", Value(std::string_view("x"))}, {"b", Value(false)},
           {"z", Value(nullptr)}};
  EXPECT_EQ(json::encode(Value(o)), R"({"b":false,"i":-3,"n":263106127,"s":"x","z":null})");
}


TEST(Json, EveryCutShortDocumentFails) {
  const std::string doc = R"({"a":[1,-2.5e+3,true,false,null,"x\u00e9\"y"],"b":{"c":{}},"d":"\ud83c\udfac"})";
  ASSERT_TRUE(json::decode(doc));
  for (std::size_t n = 0; n < doc.size(); ++n) {
    EXPECT_FALSE(json::decode(doc.substr(0, n))) << n;
    EXPECT_FALSE(json::rawMembers(doc.substr(0, n))) << n;
  }
}

}  // namespace
