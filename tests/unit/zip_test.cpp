#include "common/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A minimal zip writer, so that every archive a test needs is built here and can be damaged.
struct Item {
  std::string name;
  std::string data;
  std::uint16_t method = 8;
  std::uint16_t madeBy = 0x0314;  // Unix, version 2.0
  std::uint32_t external = 0100644u << 16;
  std::uint16_t flags = 0;
  std::optional<std::string> deflated;  // the Deflate stream to store instead of zlib's
};

struct Built {
  Bytes bytes;
  std::vector<std::size_t> dirAt;  // where each entry's central record starts
  std::size_t endAt = 0;           // where the end record starts
};

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}

std::string deflateRaw(const std::string& s) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, uLong(s.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = uInt(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Built build(const std::vector<Item>& items, const std::string& comment = "") {
  Built out;
  Bytes& b = out.bytes;
  std::vector<std::uint32_t> offsets;
  std::vector<std::string> packed;
  for (const Item& it : items) {
    offsets.push_back(std::uint32_t(b.size()));
    packed.push_back(it.method != 8 ? it.data : it.deflated ? *it.deflated : deflateRaw(it.data));
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), uInt(it.data.size())));
    put32(b, 0x04034b50);
    put16(b, 20);
    put16(b, it.flags);
    put16(b, it.method);
    put32(b, 0);
    put32(b, crc);
    put32(b, std::uint32_t(packed.back().size()));
    put32(b, std::uint32_t(it.data.size()));
    put16(b, std::uint32_t(it.name.size()));
    put16(b, 0);
    b.insert(b.end(), it.name.begin(), it.name.end());
    b.insert(b.end(), packed.back().begin(), packed.back().end());
  }
  const std::size_t dirStart = b.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    out.dirAt.push_back(b.size());
    put32(b, 0x02014b50);
    put16(b, it.madeBy);
    put16(b, 20);
    put16(b, it.flags);
    put16(b, it.method);
    put32(b, 0);
    put32(b, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), uInt(it.data.size()))));
    put32(b, std::uint32_t(packed[i].size()));
    put32(b, std::uint32_t(it.data.size()));
    put16(b, std::uint32_t(it.name.size()));
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put32(b, it.external);
    put32(b, offsets[i]);
    b.insert(b.end(), it.name.begin(), it.name.end());
  }
  out.endAt = b.size();
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, std::uint32_t(items.size()));
  put16(b, std::uint32_t(items.size()));
  put32(b, std::uint32_t(b.size() - 12 - dirStart));
  put32(b, std::uint32_t(dirStart));
  put16(b, std::uint32_t(comment.size()));
  b.insert(b.end(), comment.begin(), comment.end());
  return out;
}

// Central record field offsets.
constexpr std::size_t cdCrc = 16, cdCsize = 20, cdSize = 24, cdMethod = 10, cdFlags = 8, cdOffset = 42;
// End record field offsets.
constexpr std::size_t eocdCountHere = 8, eocdCount = 10, eocdDirSize = 12, eocdDirOffset = 16;

std::string bigText() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "ligne " + std::to_string(i * 7919 % 1000) + " de Lumavera\n";
  return s;
}

// Reads a whole entry with a buffer of the given size; the error text when it fails.
struct ReadAll {
  bool ok = false;
  std::string data;
  std::string error;
  int endsWithData = 0;  // 1 when the final call delivered bytes together with the end
};

ReadAll readAll(const zip::Archive& a, const zip::Entry& e, std::size_t bufSize, zip::Inflater* inf = nullptr) {
  ReadAll r;
  auto s = inf ? a.openEntry(e, *inf) : a.openEntry(e);
  if (!s) {
    r.error = s.error().msg;
    return r;
  }
  std::vector<std::uint8_t> buf(bufSize);
  for (int guard = 0; guard < 10000000; ++guard) {
    // An empty buffer in between must change nothing.
    const auto none = s->read(std::span<std::uint8_t>());
    if (none && !none->end) {
      EXPECT_EQ(none->n, 0u);
    }
    const auto c = s->read(buf);
    if (!c) {
      r.error = c.error().msg;
      const auto again = s->read(buf);  // the error is sticky
      EXPECT_FALSE(again);
      if (!again) {
        EXPECT_EQ(again.error().msg, r.error);
      }
      return r;
    }
    EXPECT_LE(c->n, buf.size());
    r.data.append(reinterpret_cast<const char*>(buf.data()), c->n);
    if (c->end) {
      r.endsWithData = c->n > 0;
      r.ok = true;
      const auto after = s->read(buf);
      EXPECT_TRUE(after && after->end && after->n == 0);
      return r;
    }
  }
  ADD_FAILURE() << "no end";
  return r;
}

TEST(Zip, ReadsStoredAndDeflated) {
  const std::string big = bigText();
  const Built z = build({
      {.name = "Lumavera.exe", .data = "MZ stored bytes", .method = 0},
      {.name = "Lumavera/", .data = "", .method = 0, .external = (040755u << 16) | 0x10},
      {.name = "Lumavera/server.js", .data = big},
      {.name = "Lumavera/vide.txt", .data = "", .method = 0},
      {.name = "Lumavera/vide.gz", .data = ""},
      {.name = "Lumavera/petit", .data = "x"},
  });
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a) << a.error().msg;
  const auto& es = a->entries();
  ASSERT_EQ(es.size(), 6u);
  EXPECT_EQ(es[0].name, "Lumavera.exe");
  EXPECT_EQ(es[2].name, "Lumavera/server.js");
  EXPECT_EQ(es[2].size, big.size());
  EXPECT_LT(es[2].csize, big.size() / 4);
  EXPECT_EQ(es[2].method, 8);
  EXPECT_EQ(es[0].method, 0);
  EXPECT_EQ(es[0].offset, 0u);
  EXPECT_FALSE(es[0].isDir);
  EXPECT_TRUE(es[1].isDir);
  EXPECT_EQ(a->totalSize(), 15 + big.size() + 1);

  const std::string want[] = {"MZ stored bytes", "", big, "", "", "x"};
  for (std::size_t buf : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1) << 20}) {
    for (std::size_t i = 0; i < es.size(); ++i) {
      const ReadAll r = readAll(*a, es[i], buf);
      EXPECT_TRUE(r.ok) << es[i].name << " buf " << buf << ": " << r.error;
      EXPECT_EQ(r.data, want[i]) << es[i].name << " buf " << buf;
    }
  }
  // With a buffer larger than the entry, the one call that delivers the bytes also ends it.
  EXPECT_EQ(readAll(*a, es[2], std::size_t(1) << 20).endsWithData, 1);
  EXPECT_EQ(readAll(*a, es[0], 64).endsWithData, 1);
}

// zlib's raw Deflate at a level and strategy, with a full flush (an empty stored block) after every
// flushEvery input bytes.
std::string deflateWith(const std::string& s, int level, int strategy, std::size_t flushEvery) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, uLong(s.size())) + s.size() / 100 + 4096, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  for (std::size_t at = 0; at < s.size() || at == 0; at += flushEvery) {
    const std::size_t n = std::min(flushEvery, s.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data() + at));
    z.avail_in = uInt(n);
    const bool last = at + n >= s.size();
    EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
    if (last) break;
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Deflate streams of every shape zlib writes, read through buffers smaller and larger than the
// inflater's 32 KiB window and its 64 KiB staging buffer: back references across calls, stored
// blocks inside Deflate, empty blocks at flush points, fixed and dynamic codes.
TEST(Zip, InflatesEveryStreamShapeThroughAnyBuffer) {
  std::string data;
  std::uint32_t x = 12345;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1103515245 + 12345;
    if (x >> 31) {
      for (int k = 0; k < 40; ++k) data += char('a' + (x >> (k % 24)) % 26);
    } else {
      // A copy of text from far back, up to the window's 32 KiB.
      const std::size_t from = data.size() > 32768 ? data.size() - 32768 + (x >> 8) % 32000 : 0;
      data += data.substr(from, 200);
    }
  }
  const struct {
    const char* what;
    std::string want, stream;
  } shapes[] = {
      {"level 9", data, deflateWith(data, 9, Z_DEFAULT_STRATEGY, data.size())},
      {"level 1", data, deflateWith(data, 1, Z_DEFAULT_STRATEGY, data.size())},
      {"stored blocks", data, deflateWith(data, 0, Z_DEFAULT_STRATEGY, data.size())},
      {"fixed codes", data, deflateWith(data, 6, Z_FIXED, data.size())},
      {"Huffman only", data, deflateWith(data, 6, Z_HUFFMAN_ONLY, data.size())},
      {"full flush every 1000 bytes", data, deflateWith(data, 6, Z_DEFAULT_STRATEGY, 1000)},
      {"one byte, fixed", "L", deflateWith("L", 9, Z_FIXED, 1)},
  };
  ASSERT_GT(data.size(), 200000u);
  for (const auto& sh : shapes) {
    const std::string& want = sh.want;
    const Built z = build({{.name = "f", .data = want, .deflated = sh.stream}});
    const auto a = zip::Archive::open(z.bytes);
    ASSERT_TRUE(a);
    for (std::size_t buf : {std::size_t(1), std::size_t(4093), std::size_t(32767), std::size_t(65539), std::size_t(1) << 20}) {
      const ReadAll r = readAll(*a, a->entries()[0], buf);
      EXPECT_TRUE(r.ok) << sh.what << " buf " << buf << ": " << r.error;
      EXPECT_TRUE(r.data == want) << sh.what << " buf " << buf;
    }
  }
}

// Streams that are well-formed bits but not a whole Deflate stream, or refer to bytes before its
// start: each one the damaged-data error, never bytes reported as an entry's end.
TEST(Zip, IncompleteOrImpossibleStreamsFail) {
  // A fixed-code block whose first symbol copies from one byte back (nothing is there yet):
  // BFINAL 1, BTYPE 01, length code 257 (0000001), distance code 0 (00000), end of block.
  const std::string lookback = {char(0x03), char(0x02), char(0x00), char(0x00)};
  // A block that is not marked final, with nothing after it: zlib's sync flush without finish.
  std::string unfinished;
  {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string in = "Lumavera", out(256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    unfinished = out.substr(0, z.total_out);
    deflateEnd(&z);
  }
  const struct {
    const char* what;
    std::string data, stream;
  } cases[] = {
      {"distance before the start", "abc", lookback},
      {"no final block", "Lumavera", unfinished},
      {"empty stream", "x", ""},
      {"reserved block type", "x", std::string(1, char(0x07))},
  };
  for (const auto& c : cases) {
    const Built z = build({{.name = "f", .data = c.data, .deflated = c.stream}});
    const auto a = zip::Archive::open(z.bytes);
    ASSERT_TRUE(a) << c.what;
    for (std::size_t buf : {std::size_t(1), std::size_t(1) << 20}) {
      const ReadAll r = readAll(*a, a->entries()[0], buf);
      EXPECT_FALSE(r.ok) << c.what;
      EXPECT_EQ(r.error, "Données compressées endommagées.") << c.what << " buf " << buf;
    }
  }
}

// One decoder state for entry after entry, as the extraction uses it: whatever the entry before
// left in it (a damaged stream, one abandoned halfway, one that ended), the next starts afresh.
TEST(Zip, OneInflaterAcrossEntries) {
  const std::string big = bigText();
  const std::string lookback = {char(0x03), char(0x02), char(0x00), char(0x00)};
  const Built z = build({
      {.name = "a", .data = big},
      {.name = "damaged", .data = "abc", .deflated = lookback},
      {.name = "b", .data = "stored", .method = 0},
      {.name = "c", .data = big.substr(1000)},
      {.name = "d", .data = "x"},
  });
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  const auto& es = a->entries();
  zip::Inflater inf;
  for (std::size_t buf : {std::size_t(1) << 20, std::size_t(4093)}) {
    EXPECT_TRUE(readAll(*a, es[0], buf, &inf).data == big);
    EXPECT_EQ(readAll(*a, es[1], buf, &inf).error, "Données compressées endommagées.");
    EXPECT_EQ(readAll(*a, es[2], buf, &inf).data, "stored");
    {  // abandoned after its first bytes
      auto half = a->openEntry(es[3], inf);
      ASSERT_TRUE(half);
      std::vector<std::uint8_t> b(100);
      ASSERT_TRUE(half->read(b));
    }
    const ReadAll c = readAll(*a, es[3], buf, &inf);
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.data == big.substr(1000));
    EXPECT_EQ(readAll(*a, es[4], buf, &inf).data, "x");
  }
}

TEST(Zip, DirectoryByHost) {
  struct Case {
    const char* name;
    std::uint16_t madeBy;
    std::uint32_t external;
    bool dir;
  };
  const Case cases[] = {
      {"a/", 0x0314, 0100644u << 16, true},             // the trailing '/' decides alone
      {"a/", 0x0A14, 0, true},
      {"unix", 0x0314, 040755u << 16, true},
      {"unixDosBitOnly", 0x0314, (0100644u << 16) | 0x10, false},
      {"unixFile", 0x0314, 0100755u << 16, false},
      {"unixLink", 0x0314, 0120777u << 16, false},
      {"mac", 0x1314, 040755u << 16, true},
      {"dos", 0x0014, 0x10, true},
      {"ntfs", 0x0A14, 0x10 | 0x20, true},
      {"vfat", 0x0E14, 0x10, true},
      {"dosFile", 0x0014, 0x20, false},
      {"dosUpperMode", 0x0014, 040755u << 16, false},   // DOS keeps no Unix mode
      {"otherHost", 0x0614, 0x10 | (040755u << 16), false},
  };
  std::vector<Item> items;
  for (const Case& c : cases) items.push_back({.name = c.name, .data = "", .method = 0, .madeBy = c.madeBy, .external = c.external});
  const Built z = build(items);
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(a->entries()[i].isDir, cases[i].dir) << cases[i].name;
}

TEST(Zip, NamesAreReportedAsStored) {
  // Containment is the extractor's business; the reader must hand such names over unchanged.
  const Built z = build({{.name = "../x.exe", .data = "evil"}, {.name = "C:\\abs", .data = ""}});
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->entries()[0].name, "../x.exe");
  EXPECT_EQ(a->entries()[1].name, "C:\\abs");
  EXPECT_EQ(readAll(*a, a->entries()[0], 16).data, "evil");
}

TEST(Zip, CommentAndEmptyArchive) {
  const Built z = build({{.name = "f", .data = "data"}}, "commentaire PK\x05\x06 piège");
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a) << a.error().msg;
  EXPECT_EQ(a->entries().size(), 1u);
  const Built empty = build({});
  const auto e = zip::Archive::open(empty.bytes);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->entries().empty());
  EXPECT_EQ(e->totalSize(), 0u);
}

// Damage applied to a sound archive, then the outcome expected of open or of reading entry 0.
struct Damage {
  const char* what;
  void (*apply)(Built&);
};

Built sample() {
  return build({{.name = "a.txt", .data = bigText()}, {.name = "b.bin", .data = "stored data", .method = 0}});
}

TEST(Zip, DamagedDirectoryFailsOpen) {
  const Damage cases[] = {
      {"no end record", [](Built& z) { z.bytes[z.endAt] ^= 0xFF; }},
      {"cut short", [](Built& z) { z.bytes.pop_back(); }},
      {"comment length past the end", [](Built& z) { set16(z.bytes, z.endAt + 20, 5); }},
      {"bytes after the end record", [](Built& z) { z.bytes.push_back(0); }},
      {"central signature", [](Built& z) { z.bytes[z.dirAt[1]] ^= 1; }},
      {"count above the records", [](Built& z) { set16(z.bytes, z.endAt + eocdCount, 3); set16(z.bytes, z.endAt + eocdCountHere, 3); }},
      {"counts disagree", [](Built& z) { set16(z.bytes, z.endAt + eocdCountHere, 1); }},
      {"count beyond the directory's bytes", [](Built& z) { set16(z.bytes, z.endAt + eocdCount, 60000); set16(z.bytes, z.endAt + eocdCountHere, 60000); }},
      {"directory past its end", [](Built& z) { set32(z.bytes, z.endAt + eocdDirOffset, std::uint32_t(z.endAt)); }},
      {"directory size too large", [](Built& z) { set32(z.bytes, z.endAt + eocdDirSize, 0x7FFFFFFF); }},
      {"name runs out of the directory", [](Built& z) { set16(z.bytes, z.dirAt[1] + 28, 500); }},
      {"split archive", [](Built& z) { set16(z.bytes, z.endAt + 4, 1); }},
      {"zip64 count", [](Built& z) { set16(z.bytes, z.endAt + eocdCount, 0xFFFF); set16(z.bytes, z.endAt + eocdCountHere, 0xFFFF); }},
      {"zip64 directory offset", [](Built& z) { set32(z.bytes, z.endAt + eocdDirOffset, 0xFFFFFFFF); }},
      {"zip64 size", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdSize, 0xFFFFFFFF); }},
      {"zip64 local offset", [](Built& z) { set32(z.bytes, z.dirAt[1] + cdOffset, 0xFFFFFFFF); }},
      {"empty", [](Built& z) { z.bytes.clear(); }},
  };
  for (const Damage& d : cases) {
    Built z = sample();
    d.apply(z);
    EXPECT_FALSE(zip::Archive::open(z.bytes)) << d.what;
  }
  EXPECT_TRUE(zip::Archive::open(sample().bytes));
}

TEST(Zip, DamagedEntryFailsOpenEntry) {
  const Damage cases[] = {
      {"local signature", [](Built& z) { z.bytes[0] ^= 1; }},
      {"offset into the directory", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdOffset, std::uint32_t(z.dirAt[0])); }},
      {"data past the directory", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdCsize, std::uint32_t(z.bytes.size())); }},
      {"encrypted", [](Built& z) { set16(z.bytes, z.dirAt[0] + cdFlags, 1); }},
      {"bzip2", [](Built& z) { set16(z.bytes, z.dirAt[0] + cdMethod, 12); }},
      {"local name length too long", [](Built& z) { set16(z.bytes, 26, 0xFFFF); }},
  };
  for (const Damage& d : cases) {
    Built z = sample();
    d.apply(z);
    const auto a = zip::Archive::open(z.bytes);
    ASSERT_TRUE(a) << d.what;
    EXPECT_FALSE(a->openEntry(a->entries()[0])) << d.what;
    EXPECT_TRUE(a->openEntry(a->entries()[1])) << d.what;
  }
  Built z = sample();
  set32(z.bytes, z.dirAt[1] + cdSize, 3);  // stored, yet the sizes differ
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->openEntry(a->entries()[1]));
}

TEST(Zip, DamagedDataFailsTheFinalRead) {
  const Damage cases[] = {
      {"crc of deflated", [](Built& z) { z.bytes[z.dirAt[0] + cdCrc] ^= 1; }},
      {"zero crc is compared too", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdCrc, 0); }},
      {"deflated byte flipped", [](Built& z) { z.bytes[30 + 5 + 200] ^= 0x40; }},
      {"compressed data cut short", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdCsize, 100); }},
      {"declared size too small", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdSize, 1000); }},
      {"declared size too large", [](Built& z) { set32(z.bytes, z.dirAt[0] + cdSize, 0xFFFFFF00); }},
  };
  for (const Damage& d : cases) {
    Built z = sample();
    d.apply(z);
    const auto a = zip::Archive::open(z.bytes);
    ASSERT_TRUE(a) << d.what;
    for (std::size_t buf : {std::size_t(13), std::size_t(1) << 20}) {
      const ReadAll r = readAll(*a, a->entries()[0], buf);
      EXPECT_FALSE(r.ok) << d.what;
      EXPECT_FALSE(r.error.empty()) << d.what;
    }
  }
  Built z = sample();
  z.bytes[z.dirAt[0] - 1] ^= 1;  // the last stored byte
  const auto a = zip::Archive::open(z.bytes);
  EXPECT_FALSE(readAll(*a, a->entries()[1], 4).ok);
}

TEST(Zip, BombStopsAtTheDeclaredSize) {
  // 16 MiB of zeros declared as 10 bytes: reading stops just past the declared size.
  const std::string zeros(16u << 20, '\0');
  Built z = build({{.name = "bomb", .data = zeros}});
  set32(z.bytes, z.dirAt[0] + cdSize, 10);
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->totalSize(), 10u);
  auto s = a->openEntry(a->entries()[0]);
  ASSERT_TRUE(s);
  std::vector<std::uint8_t> buf(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    const auto c = s->read(buf);
    if (!c) break;
    total += c->n;
    ASSERT_FALSE(c->end);
  }
  EXPECT_LE(total, 10u);
}

TEST(Zip, TotalSizeIsSixtyFourBits) {
  std::vector<Item> items(3, Item{.name = "f", .data = "", .method = 0});
  Built z = build(items);
  for (std::size_t at : z.dirAt) set32(z.bytes, at + cdSize, 0xFFFFFFFE);
  const auto a = zip::Archive::open(z.bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->totalSize(), 3ull * 0xFFFFFFFE);
}

TEST(Zip, EverySingleByteCorruptionIsCaughtOrHarmless) {
  const Built z = build({{.name = "d/", .data = "", .method = 0}, {.name = "d/a", .data = "Lumavera Lumavera Lumavera!"},
                         {.name = "d/b", .data = "stored", .method = 0}});
  const std::string want[] = {"", "Lumavera Lumavera Lumavera!", "stored"};
  for (std::size_t at = 0; at < z.bytes.size(); ++at) {
    for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
      Bytes damaged = z.bytes;
      damaged[at] ^= flip;
      const auto a = zip::Archive::open(damaged);
      if (!a) continue;
      for (std::size_t i = 0; i < a->entries().size() && i < 3; ++i) {
        const ReadAll r = readAll(*a, a->entries()[i], 5);
        if (r.ok) {
          EXPECT_EQ(r.data, want[i]) << "byte " << at << " entry " << i;
        }
      }
    }
  }
}

}  // namespace
