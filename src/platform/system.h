// Environment, clock, child processes, the run's work directory, the area
// list lock and the end of the program.
#ifndef TYD_PLATFORM_SYSTEM_H_
#define TYD_PLATFORM_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tyd::platform {

// Only TEMP, TMP, TYD_DRIVE_A..Z, NO_COLOR, LC_ALL, LC_CTYPE and LANG are
// read by TYD. An unset variable gives an empty text.
std::string GetEnv(const char* name);

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

DateTime Now();
// FAT packed date-time: date in the high word, time in the low word.
std::uint32_t PackDateTime(const DateTime& t);
DateTime UnpackDateTime(std::uint32_t packed);

// Starts `program` (a DOS-form name, not searched in PATH) with `params`
// split at runs of blanks, then `archive` (a DOS-form name passed as one
// argument, as its absolute host path), never through a shell. The child runs
// in the work directory with standard input from the null device; with
// stdoutToNull its standard output goes there too. Waits for it; its exit
// status is not examined. Returns 2 (not found), 5 (not executable) or 8 when
// it cannot be started.
int RunProgram(const std::string& program, const std::string& params, const std::string& archive,
               bool stdoutToNull);
// As above, with `trailing` (split at blanks like params) passed after the
// archive: the member name of an unpacker command line.
int RunProgram(const std::string& program, const std::string& params, const std::string& archive,
               const std::string& trailing, bool stdoutToNull);

// As above, run in the directory `room` (a DOS-form name, see CreateRoom)
// instead of the work directory, with `args` passed after the parameters
// exactly as they stand (names relative to the room).
int RunProgramIn(const std::string& room, const std::string& program, const std::string& params,
                 const std::vector<std::string>& args, bool stdoutToNull);

// Creates the run's own work directory inside tempDir (owner-only, fresh
// name). workDir receives it as a name usable by the file calls, ending with
// "/". An empty tempDir means the current directory.
int CreateWorkDir(const std::string& tempDir, std::string* workDir);
// The work directory of this run ("" before CreateWorkDir).
const std::string& WorkDir();
// Moves a work file up into tempDir under the same name, so it survives the
// removal of the work directory.
int KeepWorkFile(const std::string& workName);
// Removes the work directory with its content (also done by Exit).
void RemoveWorkDir();

// A room: a fresh, empty, owner-only directory of its own inside the work
// directory, for one extraction. *room receives its name for the file calls,
// ending with "/". Fails with the code of the failed creation (101 when the
// disk is full).
int CreateRoom(std::string* room);
// Makes `linkName` in room a symbolic link to the file `target` (a DOS-form
// name, resolved as the file calls do).
int LinkIntoRoom(const std::string& target, const std::string& room, const std::string& linkName);
// Removes a room with everything in it; links inside are removed, never
// followed.
void RemoveRoom(const std::string& room);

// Takes an exclusive lock tied to the file `name` for the rest of the run.
// With wait false an already locked file gives kAccessDenied at once.
int LockFile(const std::string& name, bool wait);

// Ends the program: flushes the console, removes the work directory.
[[noreturn]] void Exit(int code);
// The run-time I/O error report: "Runtime error " + code and a line end on
// the console, then Exit(code).
[[noreturn]] void RuntimeError(int code);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_SYSTEM_H_
