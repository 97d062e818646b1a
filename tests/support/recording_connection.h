// The tests' recording destination: the one the probe uses too.
#pragma once

#include "platform/odbc/recording_connection.h"

namespace testing_support {
using platform::odbc::RecordingConnection;
using platform::odbc::RecordingServer;
}  // namespace testing_support
