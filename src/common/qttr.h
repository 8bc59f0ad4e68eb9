#pragma once
#include <string>

// Qt's own texts (standard buttons, file dialogs) in Japanese, like the program's own: loads
// qtbase_ja from Qt's translation folder, or from dir when given. A missing file is no error:
// those texts then stay in English. Then the words of the file dialogs' type column that qtbase_ja
// lacks ("Folder" and the like), which are installed in any case. Returns whether qtbase_ja was
// installed.
bool load_qt_translation(const std::string& dir = std::string());
