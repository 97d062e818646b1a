#pragma once

#include <string>
#include <vector>

class CSqlRecoveryTool;

// The catalogue of a tool, one item per line in list order: schemas, roles, tables with
// their columns and physical layout, views, procedures, functions, defaults, rules,
// triggers, synonyms, sequences, constraints and keys, then key names, statistics and
// extended properties.
std::vector<std::u16string> CatalogueLines(CSqlRecoveryTool& tool);
