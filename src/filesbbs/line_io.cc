#include "filesbbs/line_io.h"

namespace tyd::filesbbs {

bool ReadTextLine(platform::File&, std::string& line) {
  line.clear();
  return false;
}
void WriteText(platform::File&, std::string_view) {}
void WriteTextLine(platform::File&, std::string_view) {}
void CloseOrDie(platform::File& f) { platform::Close(f); }

}  // namespace tyd::filesbbs
