#include "lists/template_cache.h"

#include <map>
#include <mutex>

#include "filesbbs/text.h"
#include "platform/file.h"

namespace tyd::lists {

namespace {

struct Cached {
  platform::FileStamp stamp;
  std::shared_ptr<const TemplateText> text;
};

std::mutex gMutex;
std::map<std::string, Cached> gCache;

std::shared_ptr<const TemplateText> ReadTemplate(const std::string& name) {
  auto text = std::make_shared<TemplateText>();
  platform::File f;
  text->rc = platform::OpenRead(name, f);
  if (text->rc != 0) return text;
  std::string line;
  while (filesbbs::ReadTextFileLine(f, line)) text->lines.push_back(line);
  platform::Close(f);
  return text;
}

}  // namespace

std::shared_ptr<const TemplateText> LoadTemplate(const std::string& name) {
  platform::FileStamp stamp;
  // A name that cannot be looked up (missing, the null device) is opened
  // as it is, so the caller sees the same result code as always.
  if (platform::StampOfName(name, &stamp) != 0) return ReadTemplate(name);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gCache.find(name);
    if (it != gCache.end() && it->second.stamp == stamp) return it->second.text;
  }
  std::shared_ptr<const TemplateText> text = ReadTemplate(name);
  std::lock_guard<std::mutex> lock(gMutex);
  gCache[name] = Cached{stamp, text};
  return text;
}

}  // namespace tyd::lists
