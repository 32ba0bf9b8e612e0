// Template files of the build run (the file line template, the area and
// sub-area headers), read once and kept while the file on disk stays as it
// was: a board of a thousand areas asks the file system one status call per
// area for each template instead of an open, reads and a close.
#ifndef TYD_LISTS_TEMPLATE_CACHE_H_
#define TYD_LISTS_TEMPLATE_CACHE_H_

#include <memory>
#include <string>
#include <vector>

namespace tyd::lists {

struct TemplateText {
  int rc = 0;                      // the result of opening the file
  std::vector<std::string> lines;  // its lines as the text line reader gives them
};

// The template's lines (none when rc is not 0). Safe to call from several
// threads.
std::shared_ptr<const TemplateText> LoadTemplate(const std::string& name);

}  // namespace tyd::lists

#endif  // TYD_LISTS_TEMPLATE_CACHE_H_
