#pragma once
class QWidget;

// Creates the settings dialog and the data set-up dialog once (owned by owner, normally the main
// window), points the settings dialog at the program's JV-Link controls and hands both to the
// first-start sequence of the main initialisation.
void install_cfg_dialogs(QWidget* owner);
