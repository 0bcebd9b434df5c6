#include "setup/extract.h"

#include <algorithm>
#include <memory>

#include "common/path.h"
#include "common/zip.h"

namespace engine {

copyMeter::copyMeter(std::uint64_t total, clock& c) : total_(total), clock_(c), last_(c.now()) {}

bool copyMeter::add(std::uint64_t n, double* pct) {
  copied_ += n;
  const auto t = clock_.now();
  if (t - last_ <= reportGap) return false;
  last_ = t;
  *pct = copyPercent(copied_, total_);
  return true;
}

double copyPercent(std::uint64_t copied, std::uint64_t total) {
  // An archive that declares nothing, or a reader that let an entry run past its declared size,
  // must not push the bar past its end.
  if (copied >= total) return 84;
  return (80.0 * double(copied)) / double(total) + 4;
}

namespace {

std::string inUse(const std::string& target) {
  return "Le fichier " + path::base(target) + " est utilisé par un autre programme. Ferme Lumavera et réessaie.";
}

// Moves tmp onto target. A program that holds the target open may let go of it any moment, so
// the rename is retried, the target deleted in between in case only the rename is refused.
Status replace(fileSystem& fs, clock& clk, const std::string& tmp, const std::string& target) {
  for (int i = 0; i < renameAttempts; ++i) {
    if (fs.rename(tmp, target)) return {};
    (void)fs.remove(target);
    clk.sleep(renamePause);
  }
  (void)fs.remove(tmp);
  return fail(inUse(target));
}

// Copies one file entry through its temporary file and renames it into place.
// madeDir: the parent folder made last; entries of one folder usually follow each other, so it
// is made once for them all.
Status copyEntry(const zip::Archive& zr, const zip::Entry& e, const std::string& target, fileSystem& fs,
                 clock& clk, const reporter& report, copyMeter& meter, std::span<std::uint8_t> buf,
                 std::string& madeDir) {
  const std::string dir = path::parent(target);
  if (dir != madeDir) {
    TRY_STATUS(fs.mkdirAll(dir));
    madeDir = dir;
  }
  auto stream = zr.openEntry(e);
  if (!stream) return fail(std::string(msgDamaged));
  const std::string tmp = target + ".lvnew";
  auto created = fs.create(tmp, 0666);
  if (!created) return fail("Écriture refusée dans " + dir + " (" + created.error().msg + ")");
  outFile& out = **created;
  // Load-bearing: every failure below must take the temporary file with it.
  const auto abandon = [&](std::string msg) {
    (void)out.close();
    (void)fs.remove(tmp);
    return fail(std::move(msg));
  };
  for (;;) {
    auto chunk = stream->read(buf);
    if (!chunk) return abandon(std::string(msgDamaged));
    if (chunk->n > 0) {
      if (auto w = out.write(buf.first(chunk->n)); !w)
        return abandon("Écriture impossible (disque plein ?) : " + w.error().msg);
      double pct;
      if (meter.add(chunk->n, &pct)) report("Copie : " + path::base(target), "files", pct);
    }
    if (chunk->end) break;
  }
  // A close that fails may have lost buffered bytes: the file must not take the target's place.
  if (auto c = out.close(); !c) {
    (void)fs.remove(tmp);
    return fail("Écriture impossible (disque plein ?) : " + c.error().msg);
  }
  return replace(fs, clk, tmp, target);
}

}  // namespace

Status extract(std::span<const std::uint8_t> archive, const std::string& programDir, fileSystem& fs,
               clock& clk, const reporter& report) {
  auto zr = zip::Archive::open(archive);
  if (!zr) return fail(std::string(msgDamaged));
  const std::uint64_t total = zr->totalSize();
  report("Copie des fichiers…", "files", 4);

  const auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(copyBufSize);
  copyMeter meter(total, clk);
  const std::string inside = programDir + "\\";
  std::string name, madeDir;
  for (const zip::Entry& e : zr->entries()) {
    name = e.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    const std::string target = path::join(programDir, name);
    // Entries naming ".." or an absolute path would land outside the folder; skipped unannounced.
    if (target.size() < inside.size() || target.compare(0, inside.size(), inside) != 0) continue;
    if (e.isDir) {
      (void)fs.mkdirAll(target);
      continue;
    }
    TRY_STATUS(copyEntry(*zr, e, target, fs, clk, report, meter, {buf.get(), copyBufSize}, madeDir));
  }
  return {};
}

}  // namespace engine
