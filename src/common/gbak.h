#pragma once
// Backup and restore of the database with the engine's own tool, gbak, as a separate process.
// The user and password reach gbak through its environment (ISC_USER, ISC_PASSWORD): a command line
// is readable by every local user. Both calls show their own failure messages through msg_box.
#include <cstdint>
#include <functional>
#include <string>

// Free bytes of the file system that holds a folder; -1 when it cannot be queried. Tests replace it.
using FreeSpaceFn = std::function<int64_t(const std::string& dir)>;
void set_free_space_source(FreeSpaceFn f); // empty: the real file system

// Backs db_file up into bkup_file with the extra switches option (split like a command line).
// 0 gbak ended with success; -1 the backup folder does not exist (gbak not started), gbak did not
// start or failed; -9 the backup folder has less room
// than the database is large (or cannot be queried), gbak not started. The backup is written beside
// the target first and takes its name only when gbak succeeded, so a failure leaves no partial file
// and the file that was there before stays as it was. Events are handled while gbak runs.
int gbak_backup(const std::string& gbak, const std::string& user, const std::string& pswd, const std::string& db_file,
    const std::string& bkup_file, const std::string& option);

// Replaces db_file with the content of bkup_file: 0 done, -1 failed. The backup is first restored
// into a new file beside the database; only after that worked is the database replaced (gbak -REP,
// which refuses while another attachment holds it), so a damaged backup never destroys the
// database. Should the replace fail after it removed the database, the restored copy takes its
// place. No events are handled while gbak runs; the caller closes its own connections first.
int gbak_restore(const std::string& gbak, const std::string& user, const std::string& pswd,
    const std::string& bkup_file, const std::string& db_file);
