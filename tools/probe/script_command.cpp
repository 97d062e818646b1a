// probe script FILE [NAME]: the script pane's text of every node of the object tree that
// shows a script when selected (the objects under a table's folders Table Defaults, Primary
// Keys, Unique Keys, Foreign Keys, Constraints, Indexes and Statistics, then procedures,
// functions, views, synonyms, triggers, sequences, defaults, rules and data types), or of
// the nodes whose text is NAME (letter case aside, with or without its schema). The tree
// is the one the repair publishes and each text is made by the window's own task for the
// selected node, so that it is exactly what the pane shows. Each node is headed by a line
// "-- KIND: NAME", or "-- KIND of TABLE: NAME" for an object of a table, KIND one of view,
// function, procedure, rule, type, default, trigger, primary key, unique key, foreign key,
// check, index, table default, sequence, synonym, statistics; NAME and TABLE are the
// node's texts with every line break written out as _xHHHH_. The pane's text follows as it
// stands (its heading line first, its line ends as the pane has them), then a line end.
// This format is what the tests and outside checks read: keep it stable. Exits 1 when no
// catalogue is read or no node is named NAME.
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/tasks/recover_thread.h"
#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

namespace {

// The heading's word for a ScriptKind.
const char16_t* KindWord(int scriptKind) {
  switch (scriptKind) {
    case SCRIPT_KIND_VIEWS: return u"view";
    case SCRIPT_KIND_FUNCTIONS: return u"function";
    case SCRIPT_KIND_PROCEDURES: return u"procedure";
    case SCRIPT_KIND_RULES: return u"rule";
    case SCRIPT_KIND_DATA_TYPES: return u"type";
    case SCRIPT_KIND_DEFAULTS: return u"default";
    case SCRIPT_KIND_TRIGGERS: return u"trigger";
    case SCRIPT_KIND_PRIMARY_KEYS: return u"primary key";
    case SCRIPT_KIND_UNIQUE_KEYS: return u"unique key";
    case SCRIPT_KIND_FOREIGN_KEYS: return u"foreign key";
    case SCRIPT_KIND_CONSTRAINTS: return u"check";
    case SCRIPT_KIND_INDEXES: return u"index";
    case SCRIPT_KIND_TABLE_DEFAULTS: return u"table default";
    case SCRIPT_KIND_SEQUENCES: return u"sequence";
    case SCRIPT_KIND_SYNONYMS: return u"synonym";
    case SCRIPT_KIND_STATISTICS: return u"statistics";
    default: return u"object";
  }
}

// A node that shows a script: its ScriptKind, its text, and its table's for an object of
// a table.
struct ScriptNode {
  int kind = 0;
  std::u16string name;
  std::u16string table;
};

// The tree as the repair publishes it, and the pane's text as the task hands it over.
class PaneEvents : public DesktopEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override { log_.LogLine(text, continueLine); }
  void TreeItem(const TreeNode& node) override {
    if (node.kind == TREE_ITEM_TABLE) {
      for (const TreeFolder& folder : node.folders)
        if (int kind = ScriptKindOfFolder(folder.label))
          for (const std::u16string& item : folder.items) nodes.push_back({kind, item, node.name});
      return;
    }
    const char* category = TreeCategoryOfKind(node.kind);
    if (!category) return;
    if (int kind = ScriptKindOfFolder(text::Utf8ToUtf16(category))) nodes.push_back({kind, node.name, {}});
  }
  void ScriptReady(const std::u16string& object, const std::u16string& script) override { pane = script; }

  std::vector<ScriptNode> nodes;
  std::u16string pane;

 private:
  ProbeEvents log_;
};

// The node's text is `name`, letter case aside, or is it after its schema.
bool Named(const std::u16string& text, const std::u16string& name) {
  if (text::EqualsNoCase(text, name)) return true;
  size_t dot = text.find(u'.');
  return dot != std::u16string::npos && text::EqualsNoCase(text.substr(dot + 1), name);
}

std::u16string Heading(const ScriptNode& node) {
  std::u16string heading = u"-- " + std::u16string(KindWord(node.kind));
  if (!node.table.empty()) heading += u" of " + SentName(node.table);
  return heading + u": " + SentName(node.name);
}

}  // namespace

int RunScriptCommand(int argc, char** argv) {
  const char* wanted = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
    if (wanted) {
      std::fprintf(stderr, "one NAME only: %s\n", argv[i]);
      return 2;
    }
    wanted = argv[i];
  }
  AppState app;
  PaneEvents events;
  ProbePrompts prompts;
  CSqlRecoveryTool tool(app, &events, &prompts);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  if (!ReadProbeCatalogue(tool, argv[0], true)) return 1;

  TaskState state;
  PublishTreeItems(tool, events, state);
  // Each node as the window's task scripts it when the node is selected.
  CRecoverThread task(tool, events, prompts, state);
  bool found = false;
  for (const ScriptNode& node : events.nodes) {
    if (wanted && !Named(node.name, text::Utf8ToUtf16(wanted))) continue;
    found = true;
    events.pane.clear();
    task.Run(TASK_SCRIPT_OBJECTS, TaskRequest{0, node.kind, node.name, {}});
    PrintLine(Heading(node));
    PrintLine(events.pane);
  }
  if (wanted && !found) {
    std::fprintf(stderr, "no object %s\n", wanted);
    return 1;
  }
  return 0;
}
