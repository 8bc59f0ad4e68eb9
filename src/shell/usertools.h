#pragma once
#include <QIcon>
#include <QString>

class QObject;

// The icon the desktop gives a program: the Icon of a desktop entry (in the XDG applications
// folders) whose Exec starts that program. Null for anything else (documents, folders, missing
// files, programs without an entry, an icon the theme does not have).
QIcon user_tool_icon(const QString& path);

// Adds one tool button per line of the tool-bar program list after the main window's fixed buttons
// and shows the divider before them. Called once by the main initialisation.
void build_user_toolbar();
// The click of a user tool button (sender: its action): starts the program, or opens the document
// with the desktop's default program; a missing entry or a failed start shows a message.
void tb_user_click(QObject* sender);
// Hands build_user_toolbar to the main initialisation.
void install_tool_buttons();
