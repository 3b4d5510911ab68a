// Switch statements: the case values as sorted ranges, a chain of compares
// or a bounds check and a jump through a table of code addresses, and the
// tables written out once the function's label offsets are known.
#pragma once

#include <cstdint>
#include <vector>

struct Statement;
struct Object;

// Generates the switch statement at the insertion point.
void GenSwitchWithTable(Statement *statement);
// Empties the function's list of tables (before its code is generated).
void Switch_ResetTables();
// The labels the function's jump through `table` may reach (one per entry),
// or null when `table` is none of the function's tables.
const std::vector<uint32_t> *Switch_TableTargets(const Object *table);
// Every entry of `table` that names label `from` names `to` instead; false
// when none did.
bool Switch_ChangeTableTarget(const Object *table, uint32_t from, uint32_t to);
// Writes every table of the function whose code starts at `codeStart` in its
// section, each entry relocated against `function` to its label.
void Switch_WriteTables(Object *function, uint32_t codeStart);
