#pragma once

// Installs the JV-Link settings dialog (the service key) that TJVLink::JVSetUIProperties shows.
void install_jvl_dialog();
