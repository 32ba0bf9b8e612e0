#include "filesbbs/line_io.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"

namespace tyd::filesbbs {
namespace {

// The block is looked at in pieces: a short line is found in the first piece
// and costs one small read and a seek back, instead of a copy of the whole
// block per line. The result is the same as reading the block in one go,
// because only the first LF or zero byte of the block matters.
constexpr std::size_t kPiece = 256;

// Reads up to n bytes, as many as the file still has. A read error ends the
// run, or with `error` is kept there and reads as the end of the file.
std::size_t ReadFull(platform::File& f, char* buf, std::size_t n, int* error = nullptr) {
  std::size_t total = 0;
  while (total < n) {
    std::size_t got = 0;
    int rc = platform::Read(f, buf + total, n - total, &got);
    if (rc != 0 && error != nullptr) {
      *error = rc;
      return 0;
    }
    if (rc != 0) platform::RuntimeError(rc);
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace

bool ReadTextLine(platform::File& f, std::string& line) { return ReadTextLine(f, line, nullptr); }

bool ReadTextLine(platform::File& f, std::string& line, int* error) {
  line.clear();
  if (error != nullptr && *error != 0) return false;
  char piece[kPiece];
  const std::int64_t start = platform::Tell(f);
  std::size_t inBlock = 0;  // bytes of the block read so far
  while (inBlock < static_cast<std::size_t>(kLineBlockSize)) {
    std::size_t want = kLineBlockSize - inBlock;
    if (want > kPiece) want = kPiece;
    std::size_t got = ReadFull(f, piece, want, error);
    if (error != nullptr && *error != 0) return false;
    if (got == 0) break;
    const char* lf = static_cast<const char*>(std::memchr(piece, '\n', got));
    // Only a zero byte before the LF matters.
    const char* nul =
        static_cast<const char*>(std::memchr(piece, '\0', lf != nullptr ? lf - piece : got));
    if (nul != nullptr && (lf == nullptr || nul < lf)) {
      // The text ends at the zero byte; no LF was seen before it, so the
      // rest of the block is passed over as well.
      line.append(piece, nul - piece);
      inBlock += got;
      while (inBlock < static_cast<std::size_t>(kLineBlockSize)) {
        std::size_t rest = kLineBlockSize - inBlock;
        std::size_t more = ReadFull(f, piece, rest > kPiece ? kPiece : rest, error);
        if (more == 0) break;
        inBlock += more;
      }
      return true;
    }
    if (lf != nullptr) {
      std::size_t len = lf - piece;
      line.append(piece, len);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      int rc = platform::Seek(f, start + static_cast<std::int64_t>(inBlock + len + 1));
      if (rc != 0 && error != nullptr) {
        *error = rc;
        return false;
      }
      if (rc != 0) platform::RuntimeError(rc);
      return true;
    }
    line.append(piece, got);
    inBlock += got;
    if (got < want) break;  // end of file inside the block
  }
  return inBlock > 0;
}

bool NextTextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  const std::size_t blockEnd = std::min(text.size(), pos + kLineBlockSize);
  const char* begin = text.data() + pos;
  const char* lf = static_cast<const char*>(std::memchr(begin, '\n', blockEnd - pos));
  const std::size_t scan = lf != nullptr ? static_cast<std::size_t>(lf - begin) : blockEnd - pos;
  const char* nul = static_cast<const char*>(std::memchr(begin, '\0', scan));
  if (nul != nullptr) {
    // The text ends at the zero byte and the rest of the block is passed over.
    line = std::string_view(begin, static_cast<std::size_t>(nul - begin));
    pos = blockEnd;
  } else if (lf != nullptr) {
    line = std::string_view(begin, scan);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos += scan + 1;
  } else {
    line = std::string_view(begin, blockEnd - pos);
    pos = blockEnd;
  }
  return true;
}

bool ReadPhysicalLine(platform::File& f, std::string& raw, std::string& line) {
  raw.clear();
  char piece[kPiece];
  const std::int64_t start = platform::Tell(f);
  bool sawLf = false;
  for (;;) {
    std::size_t got = ReadFull(f, piece, kPiece);
    if (got == 0) break;
    const char* lf = static_cast<const char*>(std::memchr(piece, '\n', got));
    if (lf != nullptr) {
      std::size_t len = lf - piece;
      raw.append(piece, len);
      int rc = platform::Seek(f, start + static_cast<std::int64_t>(raw.size() + 1));
      if (rc != 0) platform::RuntimeError(rc);
      sawLf = true;
      break;
    }
    raw.append(piece, got);
    if (got < kPiece) break;  // end of file
  }
  if (raw.empty() && !sawLf) {
    line.clear();
    return false;
  }
  // The block view: the LF ends the line only when it lies inside the
  // block; a CR before it is dropped only then.
  const std::size_t block = static_cast<std::size_t>(kLineBlockSize);
  if (sawLf && raw.size() < block) {
    line.assign(raw);
    if (!line.empty() && line.back() == '\r') line.pop_back();
  } else {
    line.assign(raw, 0, block);
  }
  if (sawLf && !raw.empty() && raw.back() == '\r') raw.pop_back();
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

void WriteText(platform::File& f, std::string_view text) {
  int rc = platform::Write(f, text);
  if (rc != 0) platform::RuntimeError(rc);
}

void WriteTextLine(platform::File& f, std::string_view text) {
  WriteText(f, text);
  WriteText(f, "\r\n");
}

void CloseOrDie(platform::File& f) {
  int rc = platform::Close(f);
  if (rc != 0) platform::RuntimeError(rc);
}

}  // namespace tyd::filesbbs
