/*
 * Passes reports to a writer thread through one pending slot and an atomic state. Send fills the
 * slot, Close asks for the end, and only Run uses the pipe, connecting once and then emptying the
 * slot turn by turn. PIPE_STOPPED and PIPE_ERROR are final.
 */
#include "worker/pipe_client.h"

#include <chrono>

CPipeClient::CPipeClient(std::string socketPath, int turnMs) : path_(std::move(socketPath)), turnMs_(turnMs) {
  if (!path_.empty()) thread_ = std::thread([this] { Run(); });
}

CPipeClient::~CPipeClient() {
  Close();
  if (thread_.joinable()) thread_.join();
}

void CPipeClient::Send(const std::u16string& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = report.substr(0, platform::ipc::kLongestReport);
  PipeState expected = state_.load();
  // A failed exchange reloads expected, so a close or error set meanwhile ends the loop and is
  // kept.
  while ((expected == PIPE_IDLE || expected == PIPE_WRITTEN || expected == PIPE_CONNECT) &&
         !state_.compare_exchange_weak(expected, expected == PIPE_CONNECT ? PIPE_CONNECT : PIPE_WRITE)) {
  }
}

void CPipeClient::Close() {
  PipeState expected = state_.load();
  while (expected != PIPE_STOPPED && expected != PIPE_ERROR && !state_.compare_exchange_weak(expected, PIPE_CLOSE)) {
  }
}

void CPipeClient::Run() {
  for (;;) {
    PipeState state = state_.load();
    if (state == PIPE_STOPPED || state == PIPE_ERROR) break;
    if (state == PIPE_CONNECT) {
      // One try: a pipe that is not there is not waited for.
      if (!pipe_.ConnectAt(path_)) {
        state_ = PIPE_ERROR;
        break;
      }
      PipeState connecting = PIPE_CONNECT;
      std::lock_guard<std::mutex> lock(mutex_);
      // The exchange fails if Close came during the connect, which keeps PIPE_CLOSE.
      state_.compare_exchange_strong(connecting, pending_.empty() ? PIPE_IDLE : PIPE_WRITE);
      continue;
    }
    // Whatever is pending is sent before a close takes effect.
    std::u16string text;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text.swap(pending_);
    }
    if (!text.empty()) {
      if (!pipe_.Send(platform::ipc::EncodePipeMessage(text))) {
        state_ = PIPE_ERROR;
        break;
      }
      PipeState writing = PIPE_WRITE;
      state_.compare_exchange_strong(writing, PIPE_WRITTEN);
    }
    // Tests the state read before the slot was emptied: a close arriving since then gets another
    // turn, so a report handed over just before it is still picked up.
    if (state == PIPE_CLOSE) {
      state_ = PIPE_STOPPED;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(turnMs_));
  }
  pipe_.Close();
}
