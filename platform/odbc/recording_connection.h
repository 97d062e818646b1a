// A destination connection that records what the engine sends instead of sending it, for
// the tests and for the probe's look at a save without a server. It refuses the statements
// a caller names, with the server's text the caller gives, as a SQL Server refusal arrives.
// Connections made by one RecordingServer share its records, so the caller sees the
// statements of every connection the engine opened, in order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/connection.h"

namespace platform::odbc {

struct RecordingServer {
  struct Refusal {
    std::u16string contains;     // refuse statements that hold this text
    std::u16string description;  // what the server says
    int times = -1;              // how many refusals are left; -1: every time
    std::u16string state = u"SQLSTATE 42000";
  };

  // Every statement sent, in order, on whichever connection.
  std::vector<std::u16string> statements;
  // Every Open, with the target it named.
  std::vector<platform::odbc::ConnectionTarget> opens;
  // Every Open, Close and statement as one line each ("open master", "close", the text).
  std::vector<std::u16string> events;
  std::vector<Refusal> refusals;
  // Databases whose Open is refused, with the server's text.
  std::vector<Refusal> openRefusals;

  void Refuse(std::u16string contains, std::u16string description, int times = -1) {
    refusals.push_back({std::move(contains), std::move(description), times});
  }
  void RefuseOpen(std::u16string database, std::u16string description, int times = -1) {
    openRefusals.push_back({std::move(database), std::move(description), times});
  }

  // The statements that hold `part`.
  std::vector<std::u16string> StatementsWith(std::u16string_view part) const {
    std::vector<std::u16string> found;
    for (const std::u16string& s : statements)
      if (s.find(part) != std::u16string::npos) found.push_back(s);
    return found;
  }

  // Makes the engine's connections: `tool.m_fnCreateConnection = server.Factory();`.
  std::function<std::unique_ptr<platform::odbc::Connection>()> Factory();

  // Throws the refusal that applies to `text` among `list`, if any.
  static void Check(std::vector<Refusal>& list, const std::u16string& text, bool exact) {
    for (Refusal& refusal : list) {
      bool applies = exact ? text == refusal.contains : text.find(refusal.contains) != std::u16string::npos;
      if (!applies || refusal.times == 0) continue;
      if (refusal.times > 0) --refusal.times;
      throw platform::odbc::DestinationError{refusal.state, 50000, u"Microsoft SQL Server", refusal.description};
    }
  }
};

class RecordingConnection : public platform::odbc::Connection {
 public:
  explicit RecordingConnection(RecordingServer& server) : server_(server) {}

  void Open(const platform::odbc::ConnectionTarget& target) override {
    server_.opens.push_back(target);
    server_.events.push_back(u"open " + target.database);
    RecordingServer::Check(server_.openRefusals, target.database, true);
    open_ = true;
  }
  void Execute(const std::u16string& statement) override {
    if (!open_)
      throw platform::odbc::DestinationError{u"SQLSTATE 08003", 0, u"ODBC", u"Connection failure: the connection is not open"};
    server_.statements.push_back(statement);
    server_.events.push_back(statement);
    RecordingServer::Check(server_.refusals, statement, false);
  }
  std::vector<platform::odbc::Row> Query(const std::u16string& statement) override {
    Execute(statement);
    return {};
  }
  int State() const override { return open_ ? 1 : 0; }
  void Close() override {
    if (open_) server_.events.push_back(u"close");
    open_ = false;
  }

 private:
  RecordingServer& server_;
  bool open_ = false;
};

inline std::function<std::unique_ptr<platform::odbc::Connection>()> RecordingServer::Factory() {
  return [this] { return std::make_unique<RecordingConnection>(*this); };
}

}  // namespace platform::odbc
