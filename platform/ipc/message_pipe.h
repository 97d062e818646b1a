// The report pipe of one worker: a local socket that keeps message boundaries
// (AF_UNIX, SOCK_SEQPACKET) in this user's private folder. The server end accepts only
// clients of its own user; a client of another user is refused and closed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ipc {

// The socket path of a pipe name in the private folder; empty when there is no private
// folder or the path would be too long for a socket address.
std::string PipeSocketPath(std::u16string_view name);
// The socket path of a pipe name in `folder` (a folder of one save); empty when the path
// would be too long for a socket address.
std::string SocketPathIn(const std::string& folder, std::u16string_view name);

class MessagePipeServer {
 public:
  MessagePipeServer();
  ~MessagePipeServer();
  MessagePipeServer(const MessagePipeServer&) = delete;
  MessagePipeServer& operator=(const MessagePipeServer&) = delete;

  // Makes the server end of the pipe `name` (a socket left behind under the name is
  // replaced). False when it cannot be made.
  bool Listen(std::u16string_view name);
  // The same at a socket path of the caller's choosing.
  bool ListenAt(const std::string& socketPath);

  enum class Result { kOk, kClosed, kCancelled, kFailed };
  // Waits for a client of this user (others are refused, counted and closed; waiting goes
  // on). One client at a time: a connected client is dropped first.
  Result AcceptClient();
  // Reads one message of at most `limit` bytes (a longer one is cut); kClosed when the
  // client has gone.
  Result ReadMessage(std::vector<uint8_t>& message, size_t limit = 1024);
  // Makes a waiting AcceptClient or ReadMessage return kCancelled, now and from then on,
  // once nothing that has already arrived (a client waiting to be accepted, a message) is
  // left to take. Safe from any thread.
  void Cancel();
  // Closes the client and the server end and removes the socket.
  void Close();

  // The process id of the connected client, from its peer credentials; -1 when none.
  pid_t ClientPid() const { return clientPid_.load(); }
  int RefusedClients() const { return refused_.load(); }
  uid_t LastRefusedUid() const { return lastRefusedUid_.load(); }
  const std::string& SocketPath() const { return path_; }

 private:
  // Waits until `fd` can be read or the server was cancelled.
  Result WaitReadable(int fd);
  int listen_ = -1;
  int client_ = -1;
  int cancel_ = -1;  // an eventfd: readable once Cancel was called
  std::string path_;
  std::atomic<int> refused_{0};
  std::atomic<pid_t> clientPid_{-1};
  std::atomic<uid_t> lastRefusedUid_{static_cast<uid_t>(-1)};
};

class MessagePipeClient {
 public:
  MessagePipeClient() = default;
  ~MessagePipeClient() { Close(); }
  MessagePipeClient(const MessagePipeClient&) = delete;
  MessagePipeClient& operator=(const MessagePipeClient&) = delete;

  // One try to reach the server end of `name`; false when it does not exist or is not
  // listening.
  bool Connect(std::u16string_view name);
  bool ConnectAt(const std::string& socketPath);
  // Sends `bytes` as one message; false when it could not be sent whole (never a signal).
  bool Send(const std::vector<uint8_t>& bytes);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::ipc
