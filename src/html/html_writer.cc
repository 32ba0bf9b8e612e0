#include "html/html_writer.h"

namespace tyd::html {

void WritePageHead(platform::File&, const config::Config&, const std::string&) {}
void WriteAreaHeading(platform::File&, const config::Config&, const std::string&) {}
void WriteRows(const config::Config&, platform::File&, platform::File&, platform::File&,
               const std::string&) {}
void WriteTotals(platform::File&, std::int64_t, const filesbbs::SizeTally&,
                 const config::Config&) {}
void WritePageEnd(platform::File&, const config::Config&) {}
void WriteIndexHead(platform::File&, const config::Config&) {}
void WriteIndexFoot(platform::File&, const config::Config&) {}
void WriteIndexEntry(platform::File&, const config::Config&, const std::string&,
                     const std::string&, int) {}

}  // namespace tyd::html
