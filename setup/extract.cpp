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

// The target's name is left empty: saying "in use" would hide that the file is gone.
std::string setAside(const std::string& target, const std::string& aside) {
  return "Le fichier " + path::base(target) + " n'a pas pu être remplacé : l'ancienne version est dans " +
         path::base(aside) + ". Ferme Lumavera et réessaie.";
}

// How one attempt of the long way round ended. stranded: the old file could not be put back and
// waits under the set-aside name, the target's name being empty.
enum class swap { done, undone, stranded };

// One attempt for a target that the replacing rename could not take: the target is set aside,
// the new file moved in, then the set-aside copy deleted. A step that fails undoes the ones before
// it, in reverse order.
swap swapIn(fileSystem& fs, const std::string& tmp, const std::string& target, const std::string& aside) {
  if (!fs.rename(target, aside)) return swap::undone;  // held by a program, or no target at all
  if (!fs.rename(tmp, target))                        // the new file is held (a scanner reading it)
    return fs.rename(aside, target) ? swap::undone : swap::stranded;
  if (fs.remove(aside)) return swap::done;
  // A running program's image (or a read-only file) can be renamed but not deleted: rather than
  // leave it beside its replacement, the old file goes back and the attempt counts as failed, as
  // a refused rename would. Should the new file refuse to move back, it stays in place, whole.
  if (!fs.rename(target, tmp)) return swap::done;
  return fs.rename(aside, target) ? swap::undone : swap::stranded;
}

}  // namespace

Status replace(fileSystem& fs, clock& clk, const std::string& tmp, const std::string& target, leftovers left) {
  const std::string aside = target + std::string(asideSuffix);
  // The target's name is empty and the old file waits under the set-aside name: every attempt
  // first tries to put it back, and nothing is set aside meanwhile (a file that took the empty
  // name would take the old one's place there).
  bool stranded = false;
  for (int i = 0; i < renameAttempts; ++i) {
    if (stranded && fs.rename(aside, target)) stranded = false;
    if (fs.rename(tmp, target)) {
      // A set-aside copy that a run ended halfway left behind; in a folder made by this run
      // there can be none.
      if (stranded || left == leftovers::maybe) (void)fs.remove(aside);
      return {};
    }
    // A run that ended between setting the target aside and moving its new file in left the name
    // empty: the old file goes back before anything is tried. Looked at only once the plain
    // rename is refused, so that an update pays nothing for it.
    if (i == 0 && left == leftovers::maybe && fs.missing(target) && !fs.missing(aside))
      stranded = !fs.rename(aside, target);
    if (!stranded) {
      const swap s = swapIn(fs, tmp, target, aside);
      if (s == swap::done) return {};
      if (s == swap::stranded) stranded = true;
    }
    clk.sleep(renamePause);
  }
  if (stranded) stranded = !fs.rename(aside, target);
  (void)fs.remove(tmp);
  return fail(stranded ? setAside(target, aside) : inUse(target));
}

Result<bool> folderMaker::make(const std::string& dir) {
  if (auto it = known_.find(dir); it != known_.end()) return it->second;
  dirState st = TRY(fs_.makeDir(dir));
  if (st == dirState::noParent) {
    const std::string up = path::parent(dir);
    if (up != dir) {
      (void)TRY(make(up));
      st = TRY(fs_.makeDir(dir));
    }
    // A root, or a parent gone again meanwhile: the whole call gives the system's own text.
    if (st == dirState::noParent) {
      TRY_STATUS(fs_.mkdirAll(dir));
      st = dirState::existed;
    }
  }
  const bool fresh = st == dirState::made;
  known_.emplace(dir, fresh);
  return fresh;
}

namespace {

// Copies one file entry through its temporary file and renames it into place.
Status copyEntry(const zip::Archive& zr, const zip::Entry& e, const std::string& target, fileSystem& fs,
                 clock& clk, const reporter& report, copyMeter& meter, std::span<std::uint8_t> buf,
                 zip::Inflater& inflater, folderMaker& folders) {
  const std::string dir = path::parent(target);
  const bool fresh = TRY(folders.make(dir));
  auto stream = zr.openEntry(e, inflater);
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
  return replace(fs, clk, tmp, target, fresh ? leftovers::none : leftovers::maybe);
}

}  // namespace

Status extract(std::span<const std::uint8_t> archive, const std::string& programDir, fileSystem& fs,
               clock& clk, const reporter& report) {
  auto zr = zip::Archive::open(archive);
  if (!zr) return fail(std::string(msgDamaged));
  const std::uint64_t total = zr->totalSize();
  report("Copie des fichiers…", "files", 4);

  const auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(copyBufSize);
  zip::Inflater inflater;  // like the buffer, one for the whole copy
  copyMeter meter(total, clk);
  const std::string inside = programDir + "\\";
  folderMaker folders(fs, programDir);
  std::string name;
  for (const zip::Entry& e : zr->entries()) {
    name = e.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    const std::string target = path::join(programDir, name);
    // Entries naming ".." or an absolute path would land outside the folder; skipped unannounced.
    if (target.size() < inside.size() || target.compare(0, inside.size(), inside) != 0) continue;
    if (e.isDir) {
      (void)folders.make(target);
      continue;
    }
    TRY_STATUS(copyEntry(*zr, e, target, fs, clk, report, meter, {buf.get(), copyBufSize}, inflater, folders));
  }
  return {};
}

}  // namespace engine
