/*
 * Claims the data directory, opens the key-value store in the mode the claim allows, then installs
 * the scenes and loads scene 0. The lock's status and the store's save state are shared by the
 * functions here and together tell whether the player still has to answer. PlayWithoutSaving
 * switches the store's mode first and then loads scene 0 again.
 */
#include "scenes/game_start.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/store/data_dir.h"
#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "scenes/level_scene.h"

namespace rf {

std::string DataDirInUseLine(const std::filesystem::path& dataDir) {
    const std::string& holder = DataDirLock::Holder();
    return "Data directory \"" + dataDir.string() + "\" is in use by another copy of the game" +
           (holder.empty() ? std::string() : " (process " + holder + ")") +
           "; this copy does not write over its progress: it quits, or plays without saving";
}

bool AskingAboutDataDirInUse() {
    // The lock's status alone cannot tell an open question from an answered one; a save state of
    // NotSaving means the choice is made.
    return DataDirLock::Current() == DataDirLock::Status::InUse &&
           KeyValueStore::GetSaveState() != KeyValueStore::SaveState::NotSaving;
}

void PlayWithoutSaving() {
    KeyValueStore::OpenReadOnly(DataDir::Get());
    Log::Warning("Playing without saving: the progress of the other copy on \"" + DataDir::Get().string() +
                 "\" is left alone");
    Engine::Current().scenes().LoadScene(0);
}

bool StartPlayerGame(Engine& engine, const std::filesystem::path& dataDir, const GameStartOptions& options,
                     std::string* error) {
    DataDir::Set(dataDir);
    DataDir::Ensure();
    // A store left open earlier is closed before the claim, whose outcome picks how it is opened
    // again.
    KeyValueStore::Close();
    if (DataDirLock::Acquire(dataDir) == DataDirLock::Status::InUse) {
        Log::Error(DataDirInUseLine(dataDir));
        // Until the player chooses, no store: in memory on purpose, saving nothing.
        KeyValueStore::OpenInMemory();
        // Replaces the in-memory store just opened.
        if (options.readOnly) KeyValueStore::OpenReadOnly(dataDir);
    } else {
        KeyValueStore::Open(dataDir);
    }
    if (!InstallGameScenes(BrokenLevel::FallBack)) {
        *error = "the level catalogue could not be read";
        return false;
    }
    if (!engine.scenes().LoadScene(0)) {
        *error = "the first scene could not be loaded";
        return false;
    }
    return true;
}

}  // namespace rf
