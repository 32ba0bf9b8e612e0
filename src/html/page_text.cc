/*
 * Converts text for UTF-8 pages and returns it byte for byte under the other codes. Area texts are
 * converted as soon as they hold a high byte, whereas names and template lines are first tested
 * for being UTF-8 already. Both ways take their source code page from AreaCodePage.
 * StripArtFromPieces stands apart and edits the pieces in place.
 */
#include "html/page_text.h"

#include "filesbbs/web_text.h"

namespace tyd::html {

bool Utf8Pages(const config::Config& config) { return config.htmlCode == config::kHtmlUtf8; }

// The result refers to the caller's or the configuration's object and must not outlive it.
const filesbbs::CodePage& AreaCodePage(const config::Config& config,
                                       const filesbbs::CodePage* areaPage) {
  if (areaPage != nullptr) return *areaPage;
  if (config.codePage != nullptr) return *config.codePage;
  return filesbbs::DefaultCodePage();
}

namespace {

bool AllAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Where a SAUCE record begins (its Ctrl-Z), or npos.
std::size_t SauceStart(std::string_view text) {
  // A Ctrl-Z without a record name behind it is passed over and the search goes on after it.
  for (std::size_t z = text.find('\x1A'); z != std::string_view::npos;
       z = text.find('\x1A', z + 1)) {
    const std::string_view rest = text.substr(z + 1);
    if (rest.substr(0, 7) == "SAUCE00" || rest.substr(0, 5) == "COMNT") return z;
  }
  return std::string_view::npos;
}

}  // namespace

std::string PageText(const config::Config& config, const filesbbs::CodePage* areaPage,
                     std::string_view text) {
  if (!Utf8Pages(config) || AllAscii(text)) return std::string(text);
  return filesbbs::ToUtf8(AreaCodePage(config, areaPage), text);
}

void AppendPageText(std::string& out, const config::Config& config,
                    const filesbbs::CodePage* areaPage, std::string_view text) {
  if (!Utf8Pages(config) || AllAscii(text)) {
    out.append(text);
    return;
  }
  filesbbs::AppendAsUtf8(AreaCodePage(config, areaPage), text, out);
}

std::string PageName(const config::Config& config, const filesbbs::CodePage* areaPage,
                     std::string_view name) {
  if (!Utf8Pages(config) || filesbbs::IsValidUtf8(name)) return std::string(name);
  return filesbbs::ToUtf8(AreaCodePage(config, areaPage), name);
}

std::string PageTemplateText(const config::Config& config, std::string_view text) {
  if (!Utf8Pages(config) || filesbbs::IsValidUtf8(text)) return std::string(text);
  return filesbbs::ToUtf8(AreaCodePage(config, nullptr), text);
}

void StripArtFromPieces(std::vector<std::string>& pieces) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::string& piece = pieces[k];
    bool art = false;
    for (char c : piece) {
      if (c == '\x1A' || c == '\x1B') {
        art = true;
        break;
      }
    }
    if (!art) continue;
    // Asked before stripping, which removes the Ctrl-Z that marks the record.
    const bool sauce = SauceStart(piece) != std::string::npos;
    piece = filesbbs::StripTerminalArt(piece);
    // A SAUCE record ends the text: nothing after it is description.
    if (sauce) {
      // Piece k stays, with the text before its record; the later ones go.
      pieces.resize(k + 1);
      return;
    }
  }
}

}  // namespace tyd::html
