/*
 * Starts programs with posix_spawn, follows them to their end, and scans /proc for running
 * processes by executable name. Spawn fills a ChildProcess with the process id and, if requested,
 * the starter's end of a socket pair that serves as the child's standard input. Running and Wait
 * collect the exit status through waitpid and hand it to Reaped; from then on the stored code
 * answers and no signal is sent. The process scan is separate and shares no state with
 * ChildProcess.
 */
#include "platform/ipc/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform::ipc {

namespace {

// The comm field of /proc/<pid>/stat holds at most 15 bytes of the name.
constexpr size_t kCommLength = 15;

// Ties both spawn objects to a scope, so each return from Spawn destroys them, the early one after
// a failed socketpair included.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Reads to the end instead of asking for a size, because files in /proc report a size of 0. At
// most 8 blocks of 512 bytes are taken; a file that cannot be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content;
  char buffer[512];
  while (in && content.size() < 4096) {
    in.read(buffer, sizeof buffer);
    content.append(buffer, static_cast<size_t>(in.gcount()));
  }
  return content;
}

}  // namespace

// Never blocks: a child still running is neither signalled nor waited for, it only sees its input
// end.
ChildProcess::~ChildProcess() {
  CloseInput();
  if (pid_ > 0 && !reaped_) Running();  // reaps a child that has ended
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    CloseInput();
    pid_ = other.pid_;
    input_ = other.input_;
    reaped_ = other.reaped_;
    exitCode_ = other.exitCode_;
    // With pid_ at -1 the moved-from object can no longer wait for or signal the child, and its
    // destructor leaves the channel alone.
    other.pid_ = -1;
    other.input_ = -1;
  }
  return *this;
}

bool ChildProcess::WriteInput(const void* bytes, size_t count) {
  if (input_ < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    // The channel is a socket so that a child that has gone raises no SIGPIPE here.
    ssize_t n = ::send(input_, p, count, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A stream socket may take only part of the bytes, so the rest is sent in the next round.
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void ChildProcess::Reaped(int status) {
  reaped_ = true;
  // Exit code 3 stays 3; an end by SIGKILL (9) gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    Reaped(status);
    return false;
  }
  return r == 0;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  while (!reaped_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, 0);
    // After an error other than EINTR, such as no such child, the loop ends and exitCode_ is still
    // -1.
    if (r == pid_) Reaped(status);
    else if (r < 0 && errno != EINTR) break;
  }
  return exitCode_;
}

// Polls every 5 ms, as waitpid has no timeout; with `ms` 0 the state is checked once. If waitpid
// fails, Running also returns false, but reaped_ stays false and so does the result.
bool ChildProcess::WaitFor(int ms, int& exitCode) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Running()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  exitCode = exitCode_;
  return reaped_;
}

void ChildProcess::Terminate() {
  // Once reaped, the id may belong to an unrelated process, so no signal may go to it.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
}

void ChildProcess::Kill() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

int Spawn(const SpawnRequest& request, ChildProcess& child) {
  child = ChildProcess();
  SpawnAttributes s;
  int channel[2] = {-1, -1};
  if (request.inputChannel) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return errno;
    // The child only reads: its end takes no writes back, and ours sends only.
    shutdown(channel[0], SHUT_WR);
    // The copy on descriptor 0 has no close-on-exec flag, so it survives the exec while both
    // original ends close.
    posix_spawn_file_actions_adddup2(&s.actions, channel[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (!request.inheritOutput) {
    posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors opened by other threads without close-on-exec stay out of the child too.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An exec keeps blocked and ignored signals, so without this reset the child could start deaf to
  // SIGTERM.
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.path.c_str()));
  for (const std::string& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int error = posix_spawn(&pid, request.path.c_str(), &s.actions, &s.attr, argv.data(), environ);
  // The child holds its own copy. Were this one kept open, WriteInput would not notice that the
  // child has gone.
  if (channel[0] >= 0) ::close(channel[0]);
  if (error != 0) {
    if (channel[1] >= 0) ::close(channel[1]);
    return error;
  }
  child.pid_ = pid;
  child.input_ = channel[1];
  return 0;
}

std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  uid_t self = geteuid();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not process ids: "self" parses as 0, and a name with trailing
    // characters leaves `end` before its terminator.
    if (pid <= 0 || *end != '\0') continue;
    std::string folder = std::string("/proc/") + entry->d_name;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != self) continue;
    // "pid (comm) state ...": the state follows the last ')'.
    std::string stat = ReadSmallFile(folder + "/stat");
    // The name itself may hold parentheses: in "42 (a) b) S 1" the last ')' is the one that closes
    // the field, and the state S stands two places after it.
    size_t close = stat.rfind(')');
    size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos || close + 2 >= stat.size()) continue;
    char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    char target[4096];
    ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    bool matches;
    if (n > 0) {
      std::string exe(target, static_cast<size_t>(n));
      // Linux appends this to the link's target when the executable's file was removed or replaced
      // while running.
      const std::string deleted = " (deleted)";
      if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
      matches = exe.substr(exe.rfind('/') + 1) == name;
    } else {
      // Without a readable link only the cut name is left, so a longer `name` matches on its first
      // 15 bytes alone.
      matches = stat.substr(open + 1, close - open - 1) == name.substr(0, kCommLength);
    }
    if (matches) found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

int CountProcessesByName(const std::string& name) { return static_cast<int>(ProcessesNamed(name).size()); }

}  // namespace platform::ipc
