// The game's persistent key-value store: ints, floats and strings under
// string keys, one type per key.
//
// An in-memory map mirrors the whole store (loaded at Open). Setters change
// the map and remember the key; nothing reaches the file until Save or
// CommitIfDirty, which write every pending change in one SQLite transaction
// (WAL journal, synchronous=NORMAL). The store registers itself with the
// frame loop as saved state (Engine::RegisterSavedState): CommitIfDirty runs
// at the end of every frame and when an engine shuts down, Save on focus loss
// and on quit, so a crash loses at most one frame of changes and never leaves
// a half-written store.
//
// File: <data dir>/store.sqlite3, one table
//   entries(key TEXT PRIMARY KEY, type INTEGER, value)
// with type 0 = int (INTEGER), 1 = float (REAL; NaN is kept as NULL),
// 2 = string (TEXT). The header carries the game's application id. A file
// that is not a valid store is moved aside to store.sqlite3.corrupt-<unix
// time>, another program's database (another application id, or tables of
// its own) to store.sqlite3.foreign-<unix time>, byte for byte as found,
// and a fresh store is made.
//
// A store that cannot be written (a read-only file or folder, a full disk,
// a lock another process holds past the busy timeout) is not a lost save:
// what can be read is loaded through a read-only connection (or, where the
// -wal's shared index cannot be made on a full disk, one that keeps that
// index in memory, so the newest saved values are read), the session's
// changes are kept, the file is tried again every second or so of frames,
// and once it can be written the changes are committed. GetSaveState tells
// the game what to show the player meanwhile.
//
// Main thread only, like everything else in the frame loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace rf {

class KeyValueStore {
public:
    static constexpr const char* kFileName = "store.sqlite3";
    static constexpr const char* kTableName = "entries";
    enum class StoredType : int { Int = 0, Float = 1, String = 2 };

    enum class SaveState {
        Saving,         // a writable file is open
        CannotSaveNow,  // the file cannot be written now: changes are kept and retried
        NotSaving,      // opened read-only by choice: nothing is ever written
        InMemory,       // no file (closed, or in memory on purpose)
    };

    // Getters return the default when the key is missing or holds another
    // type (an int is not read back as a float, nor the other way round).
    // A value read from a file as another type than it holds, or a row of
    // the file that could not be read, is warned about once per key, with
    // the key and the default used.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    // Setting a key replaces whatever it held, whatever its type.
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Removes every key (also rows that were skipped at load).
    static void DeleteAll();

    // Commits pending changes now. Returns false when no store is open or
    // the commit failed (the changes stay pending and are retried).
    static bool Save();

    // Opens (or creates) <dataDir>/store.sqlite3 and loads it, closing any
    // store already open. A broken or foreign file is moved aside and
    // replaced by a fresh store. Returns false when the file cannot be
    // written now: the store is then CannotSaveNow (see above). Values set
    // while no store was open are dropped in favour of what the file holds.
    static bool Open(const std::filesystem::path& dataDir);
    // Loads what <dataDir>/store.sqlite3 holds through a read-only
    // connection and never writes to it (a second copy of the game on a
    // data directory in use plays so, by the player's choice). Changes live
    // in memory. False when nothing could be read (the store starts empty).
    static bool OpenReadOnly(const std::filesystem::path& dataDir);
    static SaveState GetSaveState();
    // Closes any store and starts an empty one that lives in memory only and
    // is never written (simulated attempts and the bot play on one).
    static void OpenInMemory();
    // Commits pending changes (trying once more a file that could not be
    // written) and closes; the in-memory values are cleared.
    static void Close();
    static bool IsOpen();
    // The folder of the open store file, where the game's other files (the
    // cohorts, the variable dump) live beside it; empty while no file is open
    // (a store in memory keeps no files either).
    static std::filesystem::path Directory();

    // End of frame: commits when something changed since the last commit.
    // Does nothing, and allocates nothing, when nothing changed.
    static void CommitIfDirty();
    static bool IsDirty();

    // For the other tables of the same file (the Outbox): the open file's
    // connection (null while no file is open) and a count that changes
    // whenever a store is opened or closed.
    static sqlite3* Connection();
    static uint64_t Generation();

    // A key's value as a write observer sees it; monostate: the key holds nothing.
    using WrittenValue = std::variant<std::monostate, int, float, std::string>;
    // Called after every write that changed a key (a set to another value or
    // type, a delete of a key that held one; DeleteAll reports each key it
    // removed), with the value before and after, whether or not a file is
    // open. While none is set a write costs one test more, and nothing is
    // copied for it. The observer must not write to the store.
    using WriteObserver = std::function<void(std::string_view key, const WrittenValue& from, const WrittenValue& to)>;
    // Sets the one observer (empty: none) and gives back the one it replaces,
    // so that a listener can hand writes on to the one before it.
    static WriteObserver SetWriteObserver(WriteObserver observer);
};

}  // namespace rf
