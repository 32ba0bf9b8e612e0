// Descriptions of the reported files, read from their FILES.BBS.
#ifndef TYD_MAINT_DUPE_DESCRIPTIONS_H_
#define TYD_MAINT_DUPE_DESCRIPTIONS_H_

#include <string>
#include <unordered_map>
#include <vector>

namespace tyd::maint {

// The description of every name of `names` (upper case) in the list
// listName, from one read of the list; each as LookupDescription (dupes.h)
// would find it. Names without a description map to an empty text, and so
// do all when the list cannot be opened.
std::unordered_map<std::string, std::string> LookupDescriptions(
    const std::string& prefix, const std::vector<std::string>& names, const std::string& listName);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_DESCRIPTIONS_H_
