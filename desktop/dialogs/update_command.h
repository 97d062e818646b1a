// The update check as the program runs it: at start-up when the setting "CheckUpdate" is
// "1" (the window opens only when a newer version exists) and from the "Update Wizard"
// command (the window always opens). The manifest's host, the program's name and the
// pages come from the settings "UpdateHost", "ExeName", "Update" and "WhatsNew"; the
// installed version from "Version", else the program's own. Runs without blocking: the
// window opens when the answer is in.
#pragma once

class QWidget;

void RunUpdateCheck(QWidget* parent, bool atStartup);

// Whether a check at start-up shows its result: only an offered newer version does.
bool ShowsAtStartup(int result);
