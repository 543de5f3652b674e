// The bot's process pool: tasks in forked children send their text back in
// order of the task list's indices, a child that dies is reported as such;
// a kept copy carries on from the point it was kept (the process's later
// changes unseen), answers once woken, and ends on its own when let go.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tools/level/process_pool.h"

namespace rf {
namespace {

TEST(ProcessPool, TasksAnswerThroughTheirChildrenAndADeadChildIsReported) {
    for (int jobs : {1, 3}) {
        std::vector<std::function<std::string()>> tasks;
        for (int i = 0; i < 5; ++i) tasks.push_back([i] { return "task " + std::to_string(i); });
        tasks.push_back([]() -> std::string {
            std::raise(SIGKILL);
            return "never";
        });
        std::vector<std::string> texts(tasks.size()), whys(tasks.size());
        RunForked(tasks, jobs, [&](size_t i, std::string text, const std::string& why) {
            texts[i] = std::move(text);
            whys[i] = why;
        });
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(texts[i], "task " + std::to_string(i)) << "jobs " << jobs;
            EXPECT_EQ(whys[i], "") << "jobs " << jobs;
        }
        EXPECT_EQ(texts[5], "");
        EXPECT_NE(whys[5].find("signal 9"), std::string::npos) << whys[5];
    }
}

TEST(ProcessPool, GroupsAfterTheOneThatIsEnoughAreNotWanted) {
    // Three groups of two, the second enough: the third runs only ahead of
    // its turn (never with one job at a time), and then its answers count
    // for nothing; the groups are judged in order, each once all its tasks
    // have answered.
    for (int jobs : {1, 2, 6}) {
        std::vector<std::function<std::string()>> tasks;
        for (int i = 0; i < 6; ++i) tasks.push_back([i] { return std::to_string(i); });
        std::vector<size_t> answered;
        std::vector<size_t> asked;
        RunForkedInGroups(
            tasks, jobs, {2, 4, 6},
            [&](size_t i, std::string text, const std::string& why) {
                EXPECT_EQ(text, std::to_string(i));
                EXPECT_EQ(why, "");
                answered.push_back(i);
            },
            [&](size_t group) {
                // Every task of the group has answered by now.
                for (size_t i = 2 * group; i < 2 * group + 2; ++i)
                    EXPECT_NE(std::find(answered.begin(), answered.end(), i), answered.end()) << i;
                asked.push_back(group);
                return group == 1;
            });
        std::sort(answered.begin(), answered.end());
        if (jobs == 1) {
            EXPECT_EQ(answered.size(), 4u);
        }
        answered.erase(std::remove_if(answered.begin(), answered.end(), [](size_t i) { return i >= 4; }),
                       answered.end());
        EXPECT_EQ(answered, (std::vector<size_t>{0, 1, 2, 3})) << "jobs " << jobs;
        EXPECT_EQ(asked, (std::vector<size_t>{0, 1})) << "jobs " << jobs;
    }
}

TEST(KeptCopy, AWokenCopyCarriesOnFromWhereItWasKept) {
    int value = 1;
    {
        KeptCopy copy = KeptCopy::Keep();
        if (copy.woken()) copy.Answer(copy.message() + " saw " + std::to_string(value));
        ASSERT_TRUE(copy.kept());
        value = 2;  // the copy, kept before, never sees it
        std::string why;
        EXPECT_EQ(copy.Wake("the copy", &why), "the copy saw 1");
        EXPECT_EQ(why, "");
        EXPECT_FALSE(copy.kept());
    }
    EXPECT_EQ(value, 2);
}

TEST(KeptCopy, CopiesLetGoEndAndACopyThatDiesIsReported) {
    {
        KeptCopy first = KeptCopy::Keep();
        if (first.woken()) first.Answer("first");
        KeptCopy second = KeptCopy::Keep();  // kept while the first one waits
        if (second.woken()) second.Answer("second");
        ASSERT_TRUE(first.kept() && second.kept());
        std::string why;
        EXPECT_EQ(first.Wake("go", &why), "first");
        EXPECT_EQ(why, "");
    }  // the second is let go here, unwoken

    KeptCopy dying = KeptCopy::Keep();
    if (dying.woken()) std::raise(SIGKILL);
    std::string why;
    EXPECT_EQ(dying.Wake("go", &why), "");
    EXPECT_NE(why.find("signal 9"), std::string::npos) << why;

    // Every copy has ended and been reaped: this process has no child left.
    RunForked({[] { return std::string("reaped"); }}, 1, [](size_t, std::string, const std::string&) {});
    for (int tries = 0; tries < 200; ++tries) {
        int status = 0;
        const pid_t r = waitpid(-1, &status, WNOHANG);
        if (r < 0) break;  // no children at all
        if (r == 0) usleep(10000);
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace rf
