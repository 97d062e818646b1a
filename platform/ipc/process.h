// Child processes started without a shell, and the list of running processes by name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform::ipc {

struct SpawnRequest {
  std::string path;               // the executable; never passed through a shell
  std::vector<std::string> args;  // the arguments after the program's own name
  // Standard input is a channel whose other end the starter writes (the password line);
  // otherwise the null device.
  bool inputChannel = true;
  // Standard output and standard error: the starter's own, or the null device.
  bool inheritOutput = false;
};

// A started child. Only its standard descriptors reach it: every other descriptor of the
// starter is closed in the child, whatever its flags.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  pid_t Pid() const { return pid_; }
  // Writes all of `bytes` to the child's standard input; false when the child no longer
  // reads it (never a signal) or there is no channel.
  bool WriteInput(const void* bytes, size_t count);
  // Closes the starter's end: the child reads the end of its input.
  void CloseInput();
  // True while the child has not ended. Reaps it when it has.
  bool Running();
  // Waits for the end: the exit code, or 128 + the signal that ended it.
  int Wait();
  // Waits at most `ms` milliseconds; true with `exitCode` set when the child ended.
  bool WaitFor(int ms, int& exitCode);
  // Asks the child to end (SIGTERM; this child only, by its id).
  void Terminate();
  // Ends the child at once (SIGKILL; this child only, by its id).
  void Kill();

 private:
  friend int Spawn(const SpawnRequest& request, ChildProcess& child);
  void Reaped(int status);
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
};

// Starts `request.path`; 0 on success, else the error number.
int Spawn(const SpawnRequest& request, ChildProcess& child);

// Running processes of this user whose executable file name is exactly `name`. A process
// that has ended but was not yet reaped does not run.
std::vector<pid_t> ProcessesNamed(const std::string& name);
int CountProcessesByName(const std::string& name);

}  // namespace platform::ipc
