/*
 * Carries whole messages one way, from a MessagePipeClient to a MessagePipeServer, over a Unix
 * domain socket. Both ends derive the socket path from the pipe name in the same way, so an equal
 * name leads them to the same socket. The server listens, accepts a client and reads until the
 * result is no longer kOk; the client connects and sends. Both server waits go through
 * WaitReadable, which also watches the eventfd that Cancel writes to.
 */
#include "platform/ipc/message_pipe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc/private_folder.h"

namespace platform::ipc {

namespace {

constexpr int kBacklog = 4;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // One byte must remain for the terminating zero, which the memset has already put there. With
  // the 108-byte sun_path of Linux the longest path is 107 bytes.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string SocketPathIn(const std::string& folder, std::u16string_view name) {
  if (folder.empty()) return {};
  std::string path = folder + "/" + LocalName(name);
  sockaddr_un address;
  // The address is filled here merely to test the length, so that a path too long shows up before
  // any socket is made.
  return FillAddress(path, address) ? path : std::string();
}

std::string PipeSocketPath(std::u16string_view name) {
  std::string folder;
  if (!PrivateFolder(folder)) return {};
  return SocketPathIn(folder, name);
}

// If eventfd fails, cancel_ stays -1: the server still works, but WaitReadable polls one
// descriptor and Cancel does nothing.
MessagePipeServer::MessagePipeServer() : cancel_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MessagePipeServer::~MessagePipeServer() {
  Close();
  if (cancel_ >= 0) ::close(cancel_);
}

bool MessagePipeServer::Listen(std::u16string_view name) { return ListenAt(PipeSocketPath(name)); }

bool MessagePipeServer::ListenAt(const std::string& socketPath) {
  Close();
  sockaddr_un address;
  if (!FillAddress(socketPath, address)) return false;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only a socket may be replaced: a file or folder of the same name is left alone.
  struct stat st;
  // lstat looks at the link itself, so a symbolic link under the name is kept, and bind then fails
  // because the name is taken.
  if (lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(socketPath.c_str());
  // Only this user may connect. The mode is the socket's own, not the process's umask,
  // which other threads rely on while they create files: set on the socket before it is
  // bound (Linux gives the bound name that mode, less the umask), then on its name, in
  // case the umask took the owner's own bits away.
  fchmod(fd, 0600);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               chmod(socketPath.c_str(), 0600) == 0;
  if (!bound || listen(fd, kBacklog) != 0) {
    ::close(fd);
    return false;
  }
  listen_ = fd;
  // Recorded after success alone, so Close unlinks no name that this server failed to bind.
  path_ = socketPath;
  return true;
}

MessagePipeServer::Result MessagePipeServer::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_, POLLIN, 0}};
  for (;;) {
    int n = poll(fds, cancel_ >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result::kFailed;
    // What has already arrived is taken before a cancel: a worker that connected, reported
    // and ended just before the cancel is still heard.
    if (fds[0].revents) return Result::kOk;
    // Nothing reads the eventfd, so its counter stays above zero and later waits see the cancel
    // too.
    if (cancel_ >= 0 && (fds[1].revents & POLLIN)) return Result::kCancelled;
  }
}

MessagePipeServer::Result MessagePipeServer::AcceptClient() {
  if (listen_ < 0) return Result::kFailed;
  if (client_ >= 0) {
    ::close(client_);
    client_ = -1;
    clientPid_ = -1;
  }
  for (;;) {
    Result ready = WaitReadable(listen_);
    if (ready != Result::kOk) return ready;
    int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The client may have given up between poll and accept4; that is no failure of the server,
      // so it waits for the next one.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return Result::kFailed;
    }
    ucred peer;
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so a client cannot misstate its user. The socket's
    // mode is a first barrier and this test a second one.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      lastRefusedUid_ = length == sizeof peer ? peer.uid : static_cast<uid_t>(-1);
      ++refused_;
      ::close(fd);
      continue;
    }
    client_ = fd;
    clientPid_ = peer.pid;
    return Result::kOk;
  }
}

MessagePipeServer::Result MessagePipeServer::ReadMessage(std::vector<uint8_t>& message, size_t limit) {
  message.clear();
  if (client_ < 0) return Result::kClosed;
  Result ready = WaitReadable(client_);
  if (ready != Result::kOk) return ready;
  message.resize(limit);
  ssize_t n;
  // One recv takes one message and drops what does not fit: with a limit of 1024, a message of
  // 1500 bytes yields 1024, and the next call starts at the following message.
  do n = recv(client_, message.data(), limit, 0);
  while (n < 0 && errno == EINTR);
  // The end of the connection and an error both drop the client, so further reads return kClosed
  // until AcceptClient finds another.
  if (n <= 0) {
    message.clear();
    ::close(client_);
    client_ = -1;
    clientPid_ = -1;
    return n == 0 ? Result::kClosed : Result::kFailed;
  }
  message.resize(static_cast<size_t>(n));
  return Result::kOk;
}

void MessagePipeServer::Cancel() {
  if (cancel_ >= 0) {
    // An eventfd takes writes of exactly eight bytes, hence the 64-bit integer.
    uint64_t one = 1;
    ssize_t ignored = write(cancel_, &one, sizeof one);
    (void)ignored;
  }
}

void MessagePipeServer::Close() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
  clientPid_ = -1;
  if (listen_ >= 0) {
    ::close(listen_);
    unlink(path_.c_str());
  }
  listen_ = -1;
  path_.clear();
}

bool MessagePipeClient::Connect(std::u16string_view name) { return ConnectAt(PipeSocketPath(name)); }

bool MessagePipeClient::ConnectAt(const std::string& socketPath) {
  Close();
  sockaddr_un address;
  if (!FillAddress(socketPath, address)) return false;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r;
  do r = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool MessagePipeClient::Send(const std::vector<uint8_t>& bytes) {
  if (fd_ < 0) return false;
  ssize_t n;
  // Without MSG_NOSIGNAL, sending to a server that has gone would raise SIGPIPE, which by default
  // ends the process.
  do n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n >= 0 && static_cast<size_t>(n) == bytes.size();
}

void MessagePipeClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform::ipc
