// Test hooks of the COLORS module; the program itself never calls these. The page's host also
// uses COLORS_TestReset, as it runs the program again and again in one module.
#pragma once

// While refusing, every attempt of a fade to obtain its work table fails, so tests can follow
// what a fade does without one. Off at program start.
void COLORS_TestRefuseWorkTables(bool refuse);

// The number of work tables obtained and not yet released (a pending stepwise fade holds one).
int COLORS_TestWorkTablesHeld();

// Abandons both stepwise fades, releasing their work tables: the next call of each starts a
// new fade. Lets every test begin with both fades idle.
void COLORS_TestReset();
