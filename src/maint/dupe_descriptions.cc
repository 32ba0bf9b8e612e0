// The search for one name reads the list from its top: a line that begins
// with the continuation prefix or with four blanks is passed over; a line
// whose first word is the name gives the text after that word. When that is
// empty the next line is read as well (a continuation line gives its text
// after the prefix, a line that begins with a blank the whole line) and the
// search goes on after it while the description is still empty. All names
// of one list are found here from a single read: the lines are held, and
// each name walks only the lines that begin with it.
#include "maint/dupe_descriptions.h"

#include <string_view>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/text.h"
#include "maint/dupes.h"
#include "platform/file.h"

namespace tyd::maint {

namespace {

}  // namespace

std::unordered_map<std::string, std::string> LookupDescriptions(
    const std::string& prefix, const std::vector<std::string>& names, const std::string& listName) {
  std::unordered_map<std::string, std::string> result;
  // Name -> the lines (by number) whose first word is that name.
  std::unordered_map<std::string, std::vector<std::size_t>> occurrences;
  for (const std::string& name : names) {
    result.emplace(filesbbs::UpperAscii(name.substr(0, filesbbs::kMaxText)), std::string());
    occurrences.emplace(filesbbs::UpperAscii(name.substr(0, filesbbs::kMaxText)), std::vector<std::size_t>());
  }
  platform::File list;
  if (names.empty() || platform::OpenRead(listName, list) != 0) return result;
  std::vector<std::string> lines;
  std::string line;
  while (filesbbs::ReadTextLine(list, line)) {
    if (!filesbbs::BeginsWithPrefix(line, prefix) && line.compare(0, 4, "    ") != 0) {
      auto hit = occurrences.find(filesbbs::UpperAscii(std::string_view(line).substr(0, line.find(' ')).substr(0, filesbbs::kMaxText)));
      if (hit != occurrences.end()) hit->second.push_back(lines.size());
    }
    lines.push_back(line);
  }
  filesbbs::CloseOrDie(list);

  for (auto& [name, at] : occurrences) {
    std::size_t readFrom = 0;  // lines before this were read by the search already
    for (std::size_t k : at) {
      if (k < readFrom) continue;
      const std::string& own = lines[k];
      std::size_t space = own.find(' ');
      std::string_view desc = space == std::string::npos
                                  ? std::string_view()
                                  : filesbbs::TrimSpacesView(std::string_view(own).substr(space + 1));
      readFrom = k + 1;
      if (desc.empty() && k + 1 < lines.size()) {
        std::string_view next = lines[k + 1];
        if (filesbbs::BeginsWithPrefix(next, prefix)) {
          desc = filesbbs::TrimSpacesView(next.substr(prefix.size()));
        } else if (!next.empty() && next[0] == ' ') {
          desc = filesbbs::TrimSpacesView(next);
        }
        readFrom = k + 2;
      }
      if (!desc.empty()) {
        result[name] = std::string(desc);
        break;
      }
    }
  }
  return result;
}

std::string LookupDescription(const std::string& prefix, const std::string& name,
                              const std::string& listName) {
  auto found = LookupDescriptions(prefix, {name}, listName);
  return found.begin()->second;
}

}  // namespace tyd::maint
