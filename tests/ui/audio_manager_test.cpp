// The audio manager's switches: what they read and store, what they gate
// (effects, music, haptic pulses) and which manager is the current one.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/core/log.h"
#include "platform/services/device.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"
#include "ui/audio_manager.h"
#include "ui/sound_channel.h"
#include "ui/toggle_sprite_swap.h"

namespace rf {
namespace {

// The name is what the history and the mixer report, so the tests tell clips apart by it. The
// samples only make the clip non-empty.
AudioClipRef Clip(const char* name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->SetSamples(std::vector<float>(100, 0.1f));
    return clip;
}

// The fixture builds an audio manager by hand and records its events in order as strings. Playback
// history and the haptic count are static and outlive a test, so SetUp clears them before anything
// plays.
class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Load("Start");
        AudioOutput::ClearHistory();
        Haptics::ResetCount();
    }
    void TearDown() override { AudioOutput::ClearHistory(); }

    // A manager with its two channels, as the first scene holds it.
    AudioManager* Create(bool withChannels = true) {
        // Components added between BeginBuild and EndBuild do not load at once. The channels and
        // listeners below are attached after AddComponent and still see the load, whose events
        // arrive by the time Create returns.
        world.engine.BeginBuild();
        SceneObject* o = CreateObject("AudioManager");
        AudioManager* manager = o->AddComponent<AudioManager>();
        // Without channels both references stay unset, which the manager has to cope with when it
        // loads and when it switches.
        if (withChannels) {
            SoundChannel* effects = CreateObject("Effects", &o->transform())->AddComponent<SoundChannel>();
            SoundChannel* music = CreateObject("Music", &o->transform())->AddComponent<SoundChannel>();
            // The flag marks this channel's plays as music in the history, which keeps the theme
            // out of EffectsPlayed.
            music->music = true;
            music->clip = Clip("theme");
            manager->audioSourceSounds = effects;
            manager->audioSourceMusic = music;
        }
        manager->onSoundOn.AddListener([this] { events.push_back("soundOn"); });
        manager->onSoundOff.AddListener([this] { events.push_back("soundOff"); });
        manager->onVibrationOn.AddListener([this] { events.push_back("vibrationOn"); });
        manager->onVibrationOff.AddListener([this] { events.push_back("vibrationOff"); });
        manager->switchSoundEvent.AddListener([this] { events.push_back("musicSwitched"); });
        world.engine.EndBuild();
        return manager;
    }
    // Adds one for each play that is not music, so the theme that starts on load does not disturb
    // the counts.
    size_t EffectsPlayed() const {
        size_t n = 0;
        for (const auto& p : AudioOutput::history()) n += !p.music;
        return n;
    }

    test::LevelWorld world;
    std::vector<std::string> events;
};

// An empty optional means that the key is not written at all, which is a different case from a
// stored 0.
struct StoredCase {
    const char* label;
    std::optional<int> sounds, music, vibration;
    bool soundsOn, musicOn, vibrationOn;
};

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AudioStoredTest : public AudioManagerTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(AudioStoredTest, SwitchesComeFromTheStore) {
    const StoredCase& c = GetParam();
    // The store has to be filled before Create, because the manager reads it while loading.
    if (c.sounds) KeyValueStore::SetInt("isSoundsOn", *c.sounds);
    if (c.music) KeyValueStore::SetInt("isMusicOn", *c.music);
    if (c.vibration) KeyValueStore::SetInt("isVibrationOn", *c.vibration);
    AudioManager* m = Create();
    EXPECT_EQ(m->isSoundsOn, c.soundsOn);
    EXPECT_EQ(m->isMusicOn, c.musicOn);
    EXPECT_EQ(m->isVibrationOn, c.vibrationOn);
    EXPECT_EQ(m->audioSourceSounds.Get()->enabled(), c.soundsOn);
    EXPECT_EQ(m->audioSourceMusic.Get()->enabled(), c.musicOn);
    // The interface learns sound and vibration from the events; music has none at load.
    EXPECT_EQ(events, (std::vector<std::string>{c.soundsOn ? "soundOn" : "soundOff",
                                                c.vibrationOn ? "vibrationOn" : "vibrationOff"}));
}

// Only a stored 1 means on: 0, 2, -1 and 5 all read as off. A missing key reads as on, so absence
// must not be treated as 0.
INSTANTIATE_TEST_SUITE_P(Cases, AudioStoredTest,
                         ::testing::Values(StoredCase{"NothingStored", {}, {}, {}, true, true, true},
                                           StoredCase{"AllOff", 0, 0, 0, false, false, false},
                                           StoredCase{"MusicTwoIsOff", 1, 2, 1, true, false, true},
                                           StoredCase{"OnlyOneCountsAsOn", -1, 1, 5, false, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AudioManagerTest, LoadingLogsAndRunsAgainOnTheFirstFrame) {
    LogCapture log;
    // The line is looked for at Info level, so the minimum is lowered for this test and put back
    // to Warning before the check.
    Log::SetMinimumLevel(LogLevel::Info);
    Create();
    world.runner.RunFrame();
    Log::SetMinimumLevel(LogLevel::Warning);
    size_t loaded = 0;
    for (const LogLine& l : log.Lines()) loaded += l.text == "Sound params loaded";
    // One line comes from the load inside Create and one from the first frame, when the same
    // loading runs again.
    EXPECT_EQ(loaded, 2u);
}

TEST_F(AudioManagerTest, SwitchesFlipAndPersist) {
    AudioManager* m = Create();
    // Drops the two events of the load, so that the list checked below holds only what the
    // switches raise.
    events.clear();
    m->SwitchSound();
    EXPECT_FALSE(m->isSoundsOn);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(KeyValueStore::GetInt("isSoundsOn", -1), 0);
    EXPECT_FALSE(m->audioSourceSounds.Get()->enabled());
    m->SwitchSound();
    EXPECT_TRUE(m->isSoundsOn);
    EXPECT_EQ(KeyValueStore::GetInt("isSoundsOn", -1), 1);

    m->SwitchVibration();
    EXPECT_FALSE(m->isVibrationOn);
    EXPECT_EQ(KeyValueStore::GetInt("isVibrationOn", -1), 0);

    m->SwitchMusic();
    EXPECT_FALSE(m->isMusicOn);
    EXPECT_EQ(KeyValueStore::GetInt("isMusicOn", -1), 0);
    EXPECT_FALSE(m->audioSourceMusic.Get()->enabled());
    EXPECT_EQ(events, (std::vector<std::string>{"soundOff", "soundOn", "vibrationOff", "musicSwitched"}));

    // A later launch reads what was stored.
    world.runner.RunFrame();
    ASSERT_TRUE(KeyValueStore::Save());
    events.clear();
    AudioManager* next = Create();
    // Sound was switched twice and is on again; music and vibration were switched once and stay
    // off.
    EXPECT_TRUE(next->isSoundsOn);
    EXPECT_FALSE(next->isMusicOn);
    EXPECT_FALSE(next->isVibrationOn);
}

TEST_F(AudioManagerTest, EffectsPlayOnlyWhileSoundsAreOn) {
    AudioManager* m = Create();
    const AudioClipRef jump = Clip("jump");
    m->PlaySound(jump);
    ASSERT_EQ(EffectsPlayed(), 1u);
    EXPECT_EQ(AudioOutput::history().back().clip, "jump");
    m->PlaySound(nullptr);
    EXPECT_EQ(EffectsPlayed(), 1u) << "no clip, no sound";
    // A clip together with its own volume. It is passed by pointer here, so both ways of playing
    // are checked against the switch.
    RedidAudioClip click{Clip("click"), 0.5f};
    m->PlaySound(&click);
    EXPECT_EQ(EffectsPlayed(), 2u);
    m->SwitchSound();
    // Neither the bare clip nor the record may get through while sounds are off, so the count
    // stays at 2.
    m->PlaySound(jump);
    m->PlaySound(&click);
    EXPECT_EQ(EffectsPlayed(), 2u);
    m->SwitchSound();
    m->PlaySound(jump);
    EXPECT_EQ(EffectsPlayed(), 3u);
}

// Records what reaches the mixer.
class RecordingMixer : public AudioOutput::Mixer {
public:
    // The method below has the same name and hides the struct, so the vector that needs the type
    // is declared before it. The braced list in push_back builds an entry without naming the type.
    struct Effect {
        std::string clip;
        float volume;
    };
    std::vector<Effect> effects;
    void Effect(const AudioClipRef& clip, float volume) override { effects.push_back({clip->name, volume}); }
    void Music(const AudioClipRef&, bool) override {}
    void StopMusic() override {}
};

TEST_F(AudioManagerTest, ARecordPlaysAtItsVolumeAllTheWayToTheMixer) {
    AudioManager* m = Create();
    RecordingMixer mixer;
    AudioOutput::SetMixer(&mixer);
    const RedidAudioClip quiet{Clip("kick"), 0.35f}, full{Clip("coin"), 1};
    // Four ways in are checked: a record by pointer, a record itself, the free function that is
    // given no manager, and a bare clip.
    m->PlaySound(&quiet);
    m->PlaySound(full);
    PlayGameSound(quiet);
    m->PlaySound(Clip("jump"));  // a bare clip: full volume
    // The mixer lives on this test's stack, and the output holds a pointer to it. It is taken out
    // before the first ASSERT, which could leave the test early and keep a dangling pointer in
    // static state.
    AudioOutput::SetMixer(nullptr);
    ASSERT_EQ(mixer.effects.size(), 4u);
    const std::pair<const char*, float> expected[] = {{"kick", 0.35f}, {"coin", 1}, {"kick", 0.35f}, {"jump", 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mixer.effects[i].clip, expected[i].first);
        EXPECT_FLOAT_EQ(mixer.effects[i].volume, expected[i].second);
    }
}

TEST_F(AudioManagerTest, MissingChannelsMakePlayingDoNothing) {
    AudioManager* m = Create(false);
    m->PlaySound(Clip("jump"));
    m->SwitchSound();
    m->SwitchMusic();
    // The whole history is checked, not just EffectsPlayed, because the music switch must not play
    // anything either.
    EXPECT_TRUE(AudioOutput::history().empty());
}

TEST_F(AudioManagerTest, MusicStartsAndStopsWithItsSwitch) {
    AudioManager* m = Create();
    size_t musicPlays = 0;
    for (const auto& p : AudioOutput::history()) musicPlays += p.music;
    // Loading with music on starts the theme once, before any switch is touched.
    EXPECT_EQ(musicPlays, 1u);
    m->SwitchMusic();
    m->SwitchMusic();
    // The history keeps growing, so the count starts again from zero: one play from the load and
    // one from switching off and on make 2.
    musicPlays = 0;
    for (const auto& p : AudioOutput::history()) musicPlays += p.music;
    EXPECT_EQ(musicPlays, 2u);
}

TEST_F(AudioManagerTest, NewerManagerReplacesTheOlderAndBothOutliveTheirScene) {
    AudioManager* first = Create();
    // A weak reference shows when the object is really gone, without keeping it alive or reading a
    // dead pointer.
    Weak<AudioManager> weakFirst(first);
    EXPECT_EQ(AudioManager::instance.Get(), first);
    EXPECT_TRUE(first->object().IsPersistent());
    world.Load("Level1");
    // The scene load would have destroyed an ordinary object; the persistent one is still there.
    ASSERT_TRUE(weakFirst);
    AudioManager* second = Create();
    EXPECT_EQ(AudioManager::instance.Get(), second);
    // The older manager is not gone the moment the newer one appears. The frame lets its
    // destruction happen.
    world.runner.RunFrame();
    EXPECT_FALSE(weakFirst);
    // Checked again after the older one has died: its teardown must not clear an instance that
    // already points to its successor.
    EXPECT_EQ(AudioManager::instance.Get(), second);
}

TEST_F(AudioManagerTest, HapticPulsesFollowTheVibrationSwitch) {
    world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}});
    for (int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        // Written before Create, since the manager picks the switch up from the store when it
        // loads.
        KeyValueStore::SetInt("isVibrationOn", stored);
        // The count is static and adds up, so without this the second pass would still show the
        // pulses of the first.
        Haptics::ResetCount();
        world.Load("Level1");
        Create();
        test::LevelRig rig = test::LevelRig::Build();
        world.runner.RunFrame();
        rig.controller->OnDead();
        rig.controller->LevelFinish();
        // Dying and finishing the level together give two pulses with the switch on and none with
        // it off.
        EXPECT_EQ(Haptics::lightImpactCount(), stored ? 2 : 0);
    }
}

TEST_F(AudioManagerTest, ToggleImageSwapsItsSprite) {
    SceneObject* o = CreateObject("Toggle");
    ToggleSpriteSwap* swap = o->AddComponent<ToggleSpriteSwap>();
    Image* image = o->AddComponent<Image>();
    // The image is assigned by hand, and the two sprites only have to be different from each
    // other.
    swap->im = image;
    swap->spOn = Sprites::Get("play");
    swap->spOff = Sprites::Get("lock");
    swap->Swap(true);
    EXPECT_EQ(image->sprite, swap->spOn);
    swap->Swap(false);
    EXPECT_EQ(image->sprite, swap->spOff);
}

}  // namespace
}  // namespace rf
