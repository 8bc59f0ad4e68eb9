#pragma once

// The launcher: with "/START", starts the main program when the settings ask for it, then ends.
int qmarkchk_main(int argc, char** argv);
