// Environment, clock, child processes, the run's work directory, the area
// list lock and the end of the program.
#ifndef TYD_PLATFORM_SYSTEM_H_
#define TYD_PLATFORM_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tyd::platform {

struct File;

// Only TEMP, TMP, TYD_DRIVE_A..Z, NO_COLOR, LC_ALL, LC_CTYPE and LANG are
// read by TYD. An unset variable gives an empty text.
std::string GetEnv(const char* name);

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

DateTime Now();
// Minutes the local time t stands ahead of UTC (negative west of Greenwich),
// as the system's time zone has it on that date; 0 when it cannot tell.
int UtcOffsetMinutes(const DateTime& t);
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
// name "TYD.<process id>.XXXXXX", locked for the whole run). workDir
// receives it as a name usable by the file calls, ending with "/". An empty
// tempDir means the current directory. Work directories that runs no longer
// alive left there (killed runs) are removed first; those of live runs stay.
int CreateWorkDir(const std::string& tempDir, std::string* workDir);
// The work directory of this run ("" before CreateWorkDir).
const std::string& WorkDir();
// Moves a work file up into tempDir under the same name, so it survives the
// removal of the work directory.
int KeepWorkFile(const std::string& workName);
// The preview of a run: from here on nothing outside the work directory is
// written. A file opened for writing outside it is the null device (its
// writes vanish); a deletion, rename, link or replacement there does
// nothing. Each reports success, so the run goes on as it would. Reads see
// the files as they are (or as OverlayFile says).
void FenceWrites();
bool WritesFenced();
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
// With wait false a file another process has locked gives kLockViolation at
// once; any other failure to lock gives its own code.
int LockFile(const std::string& name, bool wait);

// An exclusive lock held until Unlock (or the end of the process).
struct HeldLock {
  int fd = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
bool IsHeld(const HeldLock& lock);
// Locks the file `name` (a link counts as what it points to). A file that is
// replaced under that name while the lock is awaited is locked anew, so on
// success the name holds the locked file. With wait false a file another
// process has locked gives kLockViolation at once.
int LockNamedFile(const std::string& name, bool wait, HeldLock* lock);
// Locks the directory that holds the file `name`.
int LockDirectoryOf(const std::string& name, bool wait, HeldLock* lock);
void Unlock(HeldLock* lock);

// True when no process of that id exists any more.
bool ProcessIsGone(long pid);

// Suspends the run for a moment.
void SleepMilliseconds(int ms);

// Keeps memory the run frees for its next use instead of handing it back
// to the system at once: areas of a board need buffers of about the same
// size one after another, and memory returned and asked for again is
// faulted in and cleared page by page each time. Called once at start.
void KeepFreedMemory();

// Files whose buffered output is put out when the run ends early (the
// run-time I/O error report): the run log, say. A registered File must stay
// where it is until it is forgotten again.
void FlushAtExit(File* f);
void ForgetAtExit(File* f);

// Ends the program: puts out the buffered output of the registered files,
// flushes the console, removes the work directory.
[[noreturn]] void Exit(int code);
// The run-time I/O error report: "Runtime error " + code and a line end on
// the console, then Exit(code).
[[noreturn]] void RuntimeError(int code);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_SYSTEM_H_
