#pragma once

class Tf_main;

// The main program: start-up checks, the windows, the event loop.
int qmark_main(int argc, char** argv);

// What the application object gets before any window: its name and Qt's Japanese texts. No display
// name: the window system would append it to every window's caption.
void app_setup();

// The dialogs that live for the whole run, created in their order after the main window.
void create_dialogs(Tf_main* w);
