#pragma once

// The main program: start-up checks, the windows, the event loop.
int qmark_main(int argc, char** argv);
