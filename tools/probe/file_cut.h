// A test hook for a database file that changes while a command reads it. With
// MENDARO_PROBE_CUT set to "STEPS:BYTES", the command's database file is cut to BYTES
// bytes once the engine has made STEPS progress steps after ArmFileCut (STEPS 0: at
// once), so that a test cuts the file at a known point of the reading instead of racing
// it. Without the variable nothing happens.
#pragma once

// Commands arm the hook where their reading of rows starts.
void ArmFileCut(const char* databaseFile);
// Called for every progress step the command's engine events see.
void FileCutStep();
