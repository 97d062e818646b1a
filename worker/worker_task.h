// The whole work of one worker: the catalogue of its table from the saved scan file, its
// own connection to the destination, then the table (worker/table_task.h).
#pragma once

#include "platform/ipc/worker_command_line.h"
#include "worker/table_task.h"

struct AppState;

struct WorkerTaskResult {
  TableTaskResult table;
};

// Runs the task of `settings` (the password already read into it) with `app` as the
// worker's application state; `app.m_bAbortTask` is its stop request, set when the stop
// event the settings name is set. An event that is named but cannot be opened fails the
// task before anything is read or connected. Never throws.
WorkerTaskResult RunTableTask(const platform::ipc::WorkerCommandLine& settings, AppState& app,
                              TableTaskProgress* progress);
