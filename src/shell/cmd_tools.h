#pragma once
class QWidget;

// Creates the tool-bar list and version dialogs once (owned by owner, normally the main window),
// points the version dialog at the program's JV-Link controls and browser routine, and hands the
// user tool buttons to the main initialisation.
void install_tool_dialogs(QWidget* owner);
