// What -L keeps between runs in TYD.TML, and the journal of a run that has
// read its logs but not yet raised every list.
//
// TYD.TML of at most 4 bytes is the old form: the FAT packed date and time
// of the end of the last run (time word, then date word, little-endian;
// missing bytes count as 0). Every other TYD.TML is the text form written
// by this version, lines ending in CR LF:
//
//   TYD mailer log state 1
//   RUN <token> <stamp>                      the last run
//   STREAM <stamp or -> <format> <file>      one MAILERLOG line, its last send
//   LOG <dev> <ino> <offset> <headlen> <headhash> <stamp or -> <name>
//
// A LOG line belongs to the STREAM line before it: one file of that stream
// by identity, the offset read up to, a hash of its first bytes (so a new
// file that got a reused inode is not taken for the old one) and the stamp
// of its last send. Stamps are YYYYMMDDHHMMSS.
//
// The journal (TYD.TMJ) holds the state the run will store, then the sends
// it still has to add, in layers (a layer left by a run that did not end
// names the lists that already have it), "END", and then the lines the run
// appends as it goes: "DOING <dev> <ino> <list>" just before a list is put
// in place (the identity is that of the new list, so a later run can tell
// whether the replacement happened) and "DONE <list>" after it.
#ifndef TYD_MAINT_MAILER_STATE_H_
#define TYD_MAINT_MAILER_STATE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logs/mailer_formats.h"
#include "platform/system.h"

namespace tyd::maint {

struct LogFileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t offset = 0;
  std::int64_t headLength = 0;
  std::uint64_t headHash = 0;
  bool hasLast = false;
  logs::Stamp last;
  std::string name;
};

struct StreamState {
  std::string format;
  std::string file;
  bool hasFloor = false;
  logs::Stamp floor;  // the stamp of the last send counted from the stream
  std::vector<LogFileState> logs;
};

struct MailerState {
  bool present = false;  // a state file was read
  bool oldForm = false;  // it was the 4-byte form
  std::string token;
  bool hasRun = false;
  logs::Stamp run;  // the end of the last run (the old form's only content)
  std::vector<StreamState> streams;
};

// Files sent since the last run: by upper-case name, and by the file at a
// full path (the key is the directory's device and inode and the
// upper-case name, "dev:ino:NAME").
struct SentFileList {
  std::unordered_map<std::string, std::int64_t> counts;
  std::unordered_map<std::string, std::int64_t> byPath;
  bool Empty() const { return counts.empty() && byPath.empty(); }
};

struct SentLayer {
  SentFileList sent;
  std::unordered_set<std::string> done;  // lists that already have it
};

struct Journal {
  MailerState pending;
  std::vector<SentLayer> layers;
};

// The old form's bytes and packed values.
std::uint32_t DecodeStateBytes(std::string_view bytes);
std::string EncodeStateBytes(std::uint32_t packed);
logs::Stamp UnpackStamp(std::uint32_t packed);
std::uint32_t PackStamp(const platform::DateTime& t);

// Reads either form; false for a text that is neither (then *state is
// empty).
bool ParseMailerState(std::string_view bytes, MailerState* state);
std::string FormatMailerState(const MailerState& state);

// The journal's head (state and layers, up to and with "END").
std::string FormatJournalHead(const Journal& journal);
// Reads a journal with the lines appended to it. A DOING line without its
// DONE counts as done when `identityOf` reports the list's identity as the
// one recorded. An unfinished last line is ignored. False when the head is
// not whole.
bool ParseJournal(std::string_view bytes,
                  bool (*identityOf)(const std::string& list, std::uint64_t* dev,
                                     std::uint64_t* ino),
                  Journal* journal);

// FNV-1a, for head hashes and tokens.
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t seed = 1469598103934665603ull);

}  // namespace tyd::maint

#endif  // TYD_MAINT_MAILER_STATE_H_
