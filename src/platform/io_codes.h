// DOS I/O result codes. Every platform call that can fail returns one of
// these (0 on success); the numbers are what the console and the exit status
// show after "Error:" and "Runtime error ".
#ifndef TYD_PLATFORM_IO_CODES_H_
#define TYD_PLATFORM_IO_CODES_H_

namespace tyd::platform {

constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNotEnoughMemory = 8;
constexpr int kInvalidDrive = 15;
// Another process holds the lock asked for.
constexpr int kLockViolation = 33;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_IO_CODES_H_
