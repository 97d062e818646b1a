// The worker's side of its report pipe: one try to reach the desktop's pipe, then a writer
// thread that sends the latest report handed over. A report handed over before the one
// before it was sent replaces it: the next carries the newer state anyway.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ipc/message_pipe.h"
#include "platform/ipc/worker_protocol.h"

class CPipeClient {
 public:
  // Starts the writer thread, which connects once to the pipe's socket; an empty path
  // starts nothing.
  CPipeClient(std::string socketPath, int turnMs);
  // Closes the pipe and joins the writer thread.
  ~CPipeClient();
  CPipeClient(const CPipeClient&) = delete;
  CPipeClient& operator=(const CPipeClient&) = delete;

  // Hands a report over; the writer sends it at its next turn.
  void Send(const std::u16string& report);
  // Asks the writer to end after sending what is pending.
  void Close();
  PipeState State() const { return state_.load(); }

 private:
  void Run();

  std::string path_;
  int turnMs_;
  platform::ipc::MessagePipeClient pipe_;
  std::mutex mutex_;
  std::u16string pending_;
  std::atomic<PipeState> state_{PIPE_CONNECT};
  std::thread thread_;
};
