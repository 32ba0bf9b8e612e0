// The sysop's documentation of TYD.INI (docs/configuration.md) against the
// loader's key table: every key the loader knows has a row in the
// document's key tables, and every row names a key the loader knows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/config_loader.h"

namespace tyd::config {
namespace {

// The document lies at docs/configuration.md of the source tree; this file
// is src/config/config_docs_test.cc of the same tree.
std::string ConfigurationDoc() {
  const std::filesystem::path here(__FILE__);
  return (here.parent_path().parent_path().parent_path() / "docs" / "configuration.md").string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys of the table rows in the section "## Keys of TYD.INI" (up to the
// next "## " heading): the text between the first two backticks of a row
// whose first cell begins with a backtick, as in "| `OUTFILE` | ...".
std::vector<std::string> DocumentedKeys(const std::string& doc) {
  std::vector<std::string> keys;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < doc.size()) {
    std::size_t end = doc.find('\n', pos);
    if (end == std::string::npos) end = doc.size();
    const std::string line = doc.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## Keys of TYD.INI";
      continue;
    }
    if (!inSection || line.rfind("| `", 0) != 0) continue;
    const std::size_t close = line.find('`', 3);
    if (close == std::string::npos) continue;
    keys.push_back(line.substr(3, close - 3));
  }
  return keys;
}

TEST(ConfigurationDoc, KeyTablesMatchTheLoader) {
  const std::string doc = ReadAll(ConfigurationDoc());
  ASSERT_FALSE(doc.empty()) << ConfigurationDoc();

  const std::vector<std::string> documented = DocumentedKeys(doc);
  const std::vector<std::string> known = KnownConfigKeys();
  const std::set<std::string> documentedSet(documented.begin(), documented.end());
  const std::set<std::string> knownSet(known.begin(), known.end());

  for (const std::string& key : known) {
    EXPECT_TRUE(documentedSet.count(key)) << "not documented: " << key;
  }
  for (const std::string& key : documented) {
    EXPECT_TRUE(knownSet.count(key)) << "documented but not a key: " << key;
  }
  // A key documented twice is a row too many (one of them is stale).
  EXPECT_EQ(documented.size(), documentedSet.size());
}

}  // namespace
}  // namespace tyd::config
