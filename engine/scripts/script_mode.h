// What the object script writers are asked to do, and which kind of object the script
// pane asks for.
#pragma once

#include <cstdint>

// A writer either builds the script of the one object named in m_strScriptObject and
// hands it back there, or sends every object of its kind to the destination and keeps
// the statements the server refused in the kind's file.
enum ScriptMode : uint8_t {
  SCRIPT_MODE_PREVIEW = 1,
  SCRIPT_MODE_SAVE = 2,
};

// The kinds of tree node whose script the script pane shows, by the label of the
// node's folder.
enum ScriptKind : int {
  SCRIPT_KIND_VIEWS = 1,
  SCRIPT_KIND_FUNCTIONS = 2,
  SCRIPT_KIND_PROCEDURES = 3,
  SCRIPT_KIND_RULES = 4,
  SCRIPT_KIND_DATA_TYPES = 5,
  SCRIPT_KIND_DEFAULTS = 6,
  SCRIPT_KIND_TRIGGERS = 7,
  SCRIPT_KIND_PRIMARY_KEYS = 8,
  SCRIPT_KIND_UNIQUE_KEYS = 9,
  SCRIPT_KIND_FOREIGN_KEYS = 10,
  SCRIPT_KIND_CONSTRAINTS = 11,
  SCRIPT_KIND_INDEXES = 12,
  SCRIPT_KIND_TABLE_DEFAULTS = 13,
  SCRIPT_KIND_SEQUENCES = 14,
  SCRIPT_KIND_SYNONYMS = 15,
  SCRIPT_KIND_STATISTICS = 16,
};
