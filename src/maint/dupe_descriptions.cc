/*
 * Finds file descriptions by feeding a list's lines, in order, through one scan state. A file line
 * gives the text after its name, or leaves the name pending so that the next line may give it; the
 * first text found for a name stays. The scan serves either every name or only those entered
 * beforehand, and the lookup of a single name runs a whole list through it.
 */
#include "maint/dupe_descriptions.h"

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/text.h"
#include "maint/dupes.h"
#include "platform/file.h"

namespace tyd::maint {

namespace {

// The bit of a name in the filter of listed names; the same for a name in
// any case.
std::size_t FilterBit(std::string_view name) {
  auto upper = [](char c) {
    return static_cast<std::size_t>(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  };
  const std::size_t first = name.empty() ? 0 : upper(name.front());
  const std::size_t last = name.empty() ? 0 : upper(name.back());
  // A.ZIP gives ((5 * 31 + 65) * 131 + 80) & 1023 = 228, which is bit 36 of word 3 in the filter.
  return ((name.size() * 31 + first) * 131 + last) & 1023;
}

// False is certain, true may be a collision, so the caller still looks the name up. The filter is
// made once: a name entered afterwards could be passed over.
bool MayBeListed(DescriptionScan& scan, std::string_view name) {
  if (!scan.filterMade) {
    for (const auto& listed : scan.names) {
      const std::size_t bit = FilterBit(listed.first);
      scan.filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    scan.filterMade = true;
  }
  const std::size_t bit = FilterBit(name);
  return (scan.filter[bit / 64] >> (bit % 64) & 1) != 0;
}

}  // namespace

void ScanDescriptionLine(DescriptionScan& scan, std::string_view line) {
  // The line after a name's own line without text is read for that name
  // as part of its search, so that name's search never takes it as a file
  // line; every other name's search does.
  DescriptionScan::Found* consumedBy = scan.pending;
  if (consumedBy != nullptr) {
    std::string_view desc;
    if (filesbbs::BeginsWithPrefix(line, scan.prefix)) {
      desc = filesbbs::TrimSpacesView(line.substr(scan.prefix.size()));
    } else if (!line.empty() && line[0] == ' ') {
      desc = filesbbs::TrimSpacesView(line);
    }
    if (!desc.empty()) {
      consumedBy->text = std::string(desc);
      consumedBy->done = true;
    }
    // Cleared even when the line gave no text: only one line is tried, but a later file line of
    // the same name can still give it.
    scan.pending = nullptr;
  }
  if (filesbbs::BeginsWithPrefix(line, scan.prefix) || line.compare(0, 4, "    ") == 0) return;
  const std::size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space).substr(0, filesbbs::kMaxText);
  if (scan.onlyListed && !MayBeListed(scan, word)) return;
  const std::string name = filesbbs::UpperAscii(word);
  DescriptionScan::Found* listed = nullptr;
  if (scan.onlyListed) {
    auto it = scan.names.find(name);
    if (it == scan.names.end()) return;
    listed = &it->second;
  }
  DescriptionScan::Found& found = listed != nullptr ? *listed : scan.names[name];
  // After A.ZIP without text, a next line "A.ZIP text" was already tried as its continuation and
  // is not read again as its file line.
  if (found.done || &found == consumedBy) return;
  const std::string_view desc = space == std::string_view::npos
                                    ? std::string_view()
                                    : filesbbs::TrimSpacesView(line.substr(space + 1));
  if (!desc.empty()) {
    found.text = std::string(desc);
    found.done = true;
  } else {
    // Elements of an unordered_map keep their address when it grows, so the pointer survives names
    // added before the next line.
    scan.pending = &found;
  }
}

const std::string& DescriptionOf(const DescriptionScan& scan, const std::string& upperName) {
  static const std::string kNone;
  auto it = scan.names.find(upperName);
  return it == scan.names.end() ? kNone : it->second.text;
}

std::string LookupDescription(const std::string& prefix, const std::string& name,
                              const std::string& listName) {
  platform::File list;
  if (platform::OpenRead(listName, list) != 0) return std::string();
  DescriptionScan scan;
  scan.prefix = prefix;
  std::string line;
  while (filesbbs::ReadTextLine(list, line)) ScanDescriptionLine(scan, line);
  filesbbs::CloseOrDie(list);
  return DescriptionOf(scan,
                       filesbbs::UpperAscii(std::string_view(name).substr(0, filesbbs::kMaxText)));
}

}  // namespace tyd::maint
