// A destination connection that answers from a script: it refuses to open with a given
// error, or returns given rows, and records the targets it was opened with.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/odbc/connection.h"

struct FakeServer {
  std::mutex lock;
  bool refuse = false;
  platform::odbc::DestinationError error;
  std::vector<platform::odbc::Row> rows;
  std::vector<platform::odbc::ConnectionTarget> opened;
  std::vector<std::u16string> queries;
};

class FakeConnection : public platform::odbc::Connection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeServer> server) : server_(std::move(server)) {}
  void Open(const platform::odbc::ConnectionTarget& target) override {
    std::lock_guard<std::mutex> guard(server_->lock);
    server_->opened.push_back(target);
    if (server_->refuse) throw server_->error;
    open_ = true;
  }
  void Execute(const std::u16string& statement) override { server_->queries.push_back(statement); }
  std::vector<platform::odbc::Row> Query(const std::u16string& statement) override {
    std::lock_guard<std::mutex> guard(server_->lock);
    server_->queries.push_back(statement);
    return server_->rows;
  }
  int State() const override { return open_ ? 1 : 0; }
  void Close() override { open_ = false; }

 private:
  std::shared_ptr<FakeServer> server_;
  bool open_ = false;
};
