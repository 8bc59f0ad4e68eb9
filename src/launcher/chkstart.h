#pragma once
#include <QString>

// Starts a program without arguments and without waiting for it. 0 when it started, else the
// system's error number (2 when the file does not exist).
int start_detached(const QString& program);
