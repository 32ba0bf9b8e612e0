/*
 * Keeps content hashes between runs as a text file. Loading opens the file, reads it into memory
 * and parses it line by line; saving formats all entries, writes them to a work file and moves
 * that over the old one. Damage ends in fewer entries or an empty cache, while a file that begins
 * otherwise is reported through `foreign`. Parsing and formatting work on text alone and need no
 * file.
 */
#include "maint/dupe_hash_cache.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/file.h"
#include "platform/io_codes.h"

namespace tyd::maint {

namespace {

constexpr std::string_view kSignature = "TYD hash cache 1";

// The next blank-separated field of `line`, advancing `pos` past it.
std::string_view NextField(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  // At the end of the line this gives an empty field, which Number refuses and ParseLine uses to
  // see that nothing follows the digest.
  const std::size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  return line.substr(start, pos - start);
}

// The whole field must be a number in T's range: from_chars stops at the first odd character, so
// "12x" fails on the end check. A minus sign is read for signed types only.
template <typename T>
bool Number(std::string_view s, T* v) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && end == s.data() + s.size();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// On false, `id` and `h` may be partly filled and must be dropped.
bool ParseLine(std::string_view line, FileIdentity* id, CachedHash* h) {
  std::size_t pos = 0;
  if (!Number(NextField(line, pos), &id->device) || !Number(NextField(line, pos), &id->inode) ||
      !Number(NextField(line, pos), &h->size)) {
    return false;
  }
  std::string_view mtime = NextField(line, pos);
  const std::size_t dot = mtime.find('.');
  // "-00000005" has nine characters too, hence the check for a value below zero.
  if (dot == std::string_view::npos || mtime.size() - dot - 1 != 9 ||
      !Number(mtime.substr(0, dot), &h->mtimeSeconds) ||
      !Number(mtime.substr(dot + 1), &h->mtimeNanos) || h->mtimeNanos < 0) {
    return false;
  }
  std::string_view hex = NextField(line, pos);
  if (hex.size() != 64 || !NextField(line, pos).empty()) return false;
  for (std::size_t k = 0; k < 32; ++k) {
    const int hi = HexValue(hex[2 * k]), lo = HexValue(hex[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    h->digest[k] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

// The pointer leads into the cache and is good only as long as its entry; ParseHashCache clears
// them all.
const Digest* LookUpHash(const HashCache& cache, const platform::FileFacts& f) {
  auto it = cache.files.find(IdentityOf(f));
  if (it == cache.files.end()) return nullptr;
  const CachedHash& h = it->second;
  if (h.size != f.size || h.mtimeSeconds != f.mtimeSeconds || h.mtimeNanos != f.mtimeNanos) {
    return nullptr;
  }
  return &h.digest;
}

std::string DigestHex(const Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(64, '0');
  for (std::size_t k = 0; k < d.size(); ++k) {
    s[2 * k] = kHex[d[k] >> 4];
    s[2 * k + 1] = kHex[d[k] & 15];
  }
  return s;
}

std::size_t ParseHashCache(std::string_view text, HashCache& cache) {
  cache.files.clear();
  // One line of about 120 bytes per file.
  cache.files.reserve(text.size() / 100);
  std::size_t taken = 0;
  bool first = true;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kSignature) return 0;
      first = false;
      continue;
    }
    FileIdentity id;
    CachedHash h;
    if (!ParseLine(line, &id, &h)) continue;
    // A second line for the same identity replaces the first but is counted again, so the result
    // can exceed the number of entries.
    cache.files[id] = h;
    ++taken;
  }
  return taken;
}

std::string FormatHashCache(const HashCache& cache) {
  // The map's own order is unspecified; sorting makes equal caches give equal text. Pointers are
  // sorted so that no entry is copied.
  std::vector<const std::pair<const FileIdentity, CachedHash>*> order;
  order.reserve(cache.files.size());
  for (const auto& e : cache.files) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) {
    return a->first.device != b->first.device ? a->first.device < b->first.device
                                              : a->first.inode < b->first.inode;
  });
  std::string text(kSignature);
  text += "\r\n";
  char nanos[16];
  for (const auto* e : order) {
    // The zeros in front are needed: 5 becomes 000000005, and ParseLine refuses any other length.
    std::snprintf(nanos, sizeof nanos, "%09lld", static_cast<long long>(e->second.mtimeNanos));
    text += std::to_string(e->first.device);
    text += ' ';
    text += std::to_string(e->first.inode);
    text += ' ';
    text += std::to_string(e->second.size);
    text += ' ';
    text += std::to_string(e->second.mtimeSeconds);
    text += '.';
    text += nanos;
    text += ' ';
    text += DigestHex(e->second.digest);
    text += "\r\n";
  }
  return text;
}

HashCache LoadHashCache(const std::string& name, bool* foreign) {
  platform::File f;
  OpenHashCache(name, f);
  return ReadHashCache(f, foreign);
}

void OpenHashCache(const std::string& name, platform::File& f) {
  // A cache that is missing or cannot be opened leaves `f` closed, which
  // reads as an empty cache.
  if (platform::OpenRead(name, f) != platform::kOk) return;
}

HashCache ReadHashCache(platform::File& f, bool* foreign) {
  HashCache cache;
  if (foreign != nullptr) *foreign = false;
  if (!platform::IsOpen(f)) return cache;
  std::string text;
  char buf[65536];
  for (;;) {
    std::size_t got = 0;
    if (platform::Read(f, buf, sizeof buf, &got) != platform::kOk) {
      // What was read so far is dropped, and `foreign` stays false, as a failed read is no sign of
      // another file.
      platform::Close(f);
      return cache;
    }
    if (got == 0) break;
    text.append(buf, got);
    // Another file under the name is known by its first bytes; it is not
    // read whole.
    if (text.size() >= kSignature.size() && text.compare(0, kSignature.size(), kSignature) != 0)
      break;
  }
  platform::Close(f);
  const std::string_view first = std::string_view(text).substr(0, text.find_first_of("\r\n"));
  // The whole first line must match: "TYD hash cache 10" passes the check in the loop but is
  // foreign.
  const bool hasSignature = first == kSignature;
  // Zero bytes only are what a crash can leave of a file being written: a
  // damaged cache, to be written anew.
  const bool zeros = text.find_first_not_of('\0') == std::string::npos;
  // An empty file has no byte other than zero either, so it is not foreign and gives an empty
  // cache.
  if (!hasSignature && !zeros) {
    if (foreign != nullptr) *foreign = true;
    return cache;
  }
  ParseHashCache(text, cache);
  return cache;
}

int SaveHashCache(const HashCache& cache, const std::string& workDir, const std::string& name) {
  const std::string work = workDir + "TYD.HSH";
  platform::File f;
  int rc = platform::Create(work, f);
  if (rc != platform::kOk) return rc;
  rc = platform::Write(f, FormatHashCache(cache));
  // Closed even after a failed write; the code of the close counts only when the write went well.
  const int closed = platform::Close(f);
  if (rc == platform::kOk) rc = closed;
  if (rc == platform::kOk) rc = platform::ReplaceFile(work, name);
  // The result of the delete is ignored, so the caller gets the code of the first failure.
  if (rc != platform::kOk) platform::Delete(work);
  return rc;
}

}  // namespace tyd::maint
