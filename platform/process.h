// Starting another program by its file name, telling the program that started us
// when we first wait for input, and whether a process still runs.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Starts a program in a session of its own. A name "X.EXE" (any case) runs the
// program file "X" of that folder, whose name is matched without case. The program is
// our child: it is collected as soon as it ends, so it never stays behind as a zombie. Returns a value above 31 once the
// new program first waits for input (InputIdle), or after at most timeoutMs; 2 when
// the program file is missing, 11 when it cannot be run. A timeoutMs of 0 returns as
// soon as the program runs.
unsigned WinExec(const std::string& path, int show, int timeoutMs = 10000);

// Tells the starter (if any) that we wait for input now; later calls do nothing. A
// starter that no longer waits is no harm.
void InputIdle();

// Whether process pid runs. A process that has ended counts as gone, a zombie whose
// parent has not collected it yet included; one of another user counts as running.
// `started`, when given, gets its start time as ProcessStartTime gives it.
bool IsProcessAlive(int pid, std::uint64_t* started = nullptr);

// What /proc/<pid>/stat tells of a process: its state letter and its start time
// (clock ticks after boot; 0 when not given). False when it cannot be read.
struct ProcessStat {
  char state = 0;
  std::uint64_t started = 0;
};
bool ReadProcessStat(int pid, ProcessStat& out);
// The start time alone, 0 when unknown: with the pid it names one process, as a
// pid is taken again after its process ended.
std::uint64_t ProcessStartTime(int pid);

// The signal settings both programs start with: a file that reaches the size limit
// gives its writer an error (EFBIG) instead of ending the program.
void SetUpProgramSignals();

}  // namespace plat
