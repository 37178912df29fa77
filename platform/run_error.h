// Ending the program: the orderly end with an exit code, the run-time error stop with its
// report line, and the range test. The report names the failing call's place in the program
// as segment:offset of its offset from the start of the executable, for addr2line.
#pragma once
#include <cstdint>

constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorNoFreeHandle = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorShortRead = 100;
// Device faults, numbered from 150: the critical error number plus 150.
constexpr int kErrorDriveNotReady = 152;
constexpr int kErrorSeek = 156;
constexpr int kErrorWriteFault = 160;
constexpr int kErrorReadFault = 161;
constexpr int kErrorGeneralFailure = 162;
constexpr bool IsDeviceError(int error) { return error >= 150 && error < 200; }
constexpr int kErrorRange = 201;
constexpr int kErrorHeapOverflow = 203;
constexpr int kExitBreak = 255;

// Ends the program with an exit code and no message.
[[noreturn]] void Halt(int exit_code);
// Run-time error stop: "Runtime error NNN at SSSS:OOOO." and exit code NNN; the place is the
// return address in the caller of this function.
[[noreturn]] void RunError(int error);
[[noreturn]] void RunErrorAt(int error, const void* place);
// Ctrl-Break stop: waiting keys discarded, "^C" written, exit code 255.
[[noreturn]] void BreakStop();
// Run-time error 201 unless lo <= value <= hi.
void RangeCheck(int32_t value, int32_t lo, int32_t hi);

// The report line for an error at a place, without the line break (for tests).
void FormatRunErrorReport(int error, const void* place, char* out, int out_size);

#define PICTAVO_CALLER() __builtin_extract_return_addr(__builtin_return_address(0))
