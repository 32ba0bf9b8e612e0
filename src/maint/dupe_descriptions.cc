#include "maint/dupe_descriptions.h"

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/text.h"
#include "maint/dupes.h"
#include "platform/file.h"

namespace tyd::maint {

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
    scan.pending = nullptr;
  }
  if (filesbbs::BeginsWithPrefix(line, scan.prefix) || line.compare(0, 4, "    ") == 0) return;
  const std::size_t space = line.find(' ');
  const std::string name =
      filesbbs::UpperAscii(line.substr(0, space).substr(0, filesbbs::kMaxText));
  DescriptionScan::Found* listed = nullptr;
  if (scan.onlyListed) {
    auto it = scan.names.find(name);
    if (it == scan.names.end()) return;
    listed = &it->second;
  }
  DescriptionScan::Found& found = listed != nullptr ? *listed : scan.names[name];
  if (found.done || &found == consumedBy) return;
  const std::string_view desc = space == std::string_view::npos
                                    ? std::string_view()
                                    : filesbbs::TrimSpacesView(line.substr(space + 1));
  if (!desc.empty()) {
    found.text = std::string(desc);
    found.done = true;
  } else {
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
