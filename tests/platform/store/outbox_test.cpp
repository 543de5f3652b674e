// The durable outbox in the store's file: records kept across a close and a
// reopen, in order, each id once, removed only when asked; in memory while
// no file is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/key_value_store.h"
#include "platform/store/outbox.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

std::vector<std::string> Ids(size_t max = 100) {
    std::vector<std::string> ids;
    for (const Outbox::Row& r : Outbox::Oldest(max)) ids.push_back(r.id);
    return ids;
}

TEST(Outbox, RecordsSurviveAReopenInOrderAndLeaveOnlyWhenRemoved) {
    test::TempDir dir;
    KeyValueStore::Open(dir.Path());
    ASSERT_TRUE(Outbox::Durable());
    EXPECT_TRUE(Outbox::Add("a", R"({"n": 1})"));
    EXPECT_TRUE(Outbox::Add("b", R"({"n": 2})"));
    EXPECT_TRUE(Outbox::Add("a", R"({"n": 99})")) << "a second add of an id is ignored";
    EXPECT_TRUE(Outbox::Add("c", R"({"n": 3})"));
    KeyValueStore::SetInt("beside", 7);
    KeyValueStore::Close();  // the key-value entries and the outbox share the file

    KeyValueStore::Open(dir.Path());
    EXPECT_EQ(KeyValueStore::GetInt("beside"), 7);
    EXPECT_EQ(Outbox::Count(), 3u);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Outbox::Oldest(1).front().body, R"({"n": 1})");
    EXPECT_EQ(Ids(2), (std::vector<std::string>{"a", "b"}));
    Outbox::Remove({"b", "unknown"});
    KeyValueStore::DeleteAll();  // the player's entries, not the outbox
    KeyValueStore::Close();

    KeyValueStore::Open(dir.Path());
    EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "c"}));
    Outbox::Remove({"a", "c"});
    EXPECT_EQ(Outbox::Count(), 0u);
    KeyValueStore::Close();
}

TEST(Outbox, WithNoFileOpenTheQueueLivesInMemoryUntilTheStoreChanges) {
    KeyValueStore::OpenInMemory();
    EXPECT_FALSE(Outbox::Durable());
    Outbox::Add("m1", "{}");
    Outbox::Add("m2", "{}");
    Outbox::Add("m1", "{}");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"m1", "m2"}));
    Outbox::Remove({"m1"});
    EXPECT_EQ(Ids(), (std::vector<std::string>{"m2"}));
    KeyValueStore::OpenInMemory();  // a fresh store: a fresh queue
    EXPECT_EQ(Outbox::Count(), 0u);
    KeyValueStore::Close();
}

}  // namespace
}  // namespace rf
