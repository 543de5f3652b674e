// WriteFileAtomic and ReadTextFile: contents in place, no temporary files
// left behind, clear failures that leave the old file alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/atomic_file.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFileTest, WritesAndReadsBackAnyContents) {
    const std::vector<std::string> contents = {
        "",
        "{\"cohort\": \"B\"}\n",
        std::string("binary\0with\0nuls\xff", 17),
        std::string(3 * 1024 * 1024 + 7, 'z'),
    };
    test::TempDir tmp;
    for (const std::string& text : contents) {
        SCOPED_TRACE(text.size());
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(tmp / "DudadurCohort.json", text, &error)) << error;
        EXPECT_EQ(ReadTextFile(tmp / "DudadurCohort.json"), text);
        EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"DudadurCohort.json"});
    }
}

TEST(AtomicFileTest, ReplacesTheOldContentsAndLeavesNoTemporaryFile) {
    test::TempDir tmp;
    std::ofstream(tmp / "DudadurVariables.json") << "old contents that are longer than the new ones";
    ASSERT_TRUE(WriteFileAtomic(tmp / "DudadurVariables.json", "new"));
    EXPECT_EQ(ReadTextFile(tmp / "DudadurVariables.json"), "new");
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"DudadurVariables.json"});
}

TEST(AtomicFileTest, AMissingFolderFailsWithAReason) {
    test::TempDir tmp;
    const fs::path path = tmp / "missing" / "DudadurCohort.json";
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(path, "contents", &error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_TRUE(Names(tmp.Path()).empty());
}

TEST(AtomicFileTest, WithoutAnErrorStringTheFailureIsLogged) {
    test::TempDir tmp;
    LogCapture log;
    EXPECT_FALSE(WriteFileAtomic(tmp / "missing" / "file.json", "contents"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, (tmp / "missing" / "file.json").string()));
}

TEST(AtomicFileTest, AFailedReplaceLeavesWhatWasThereAndRemovesTheTemporaryFile) {
    // A non-empty folder where the file should go: the temporary file is
    // written, but it cannot be renamed over the folder.
    test::TempDir tmp;
    fs::create_directory(tmp / "DudadurRealtime.json");
    std::ofstream(tmp / "DudadurRealtime.json" / "inside") << "kept";

    std::string error;
    EXPECT_FALSE(WriteFileAtomic(tmp / "DudadurRealtime.json", "new", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"DudadurRealtime.json"});
    EXPECT_EQ(ReadTextFile(tmp / "DudadurRealtime.json" / "inside"), "kept");
}

TEST(AtomicFileTest, ReadingWhatIsNotAFileGivesNothingAndAReason) {
    test::TempDir tmp;
    for (const fs::path& path : {tmp / "absent.json", tmp.Path()}) {
        SCOPED_TRACE(path.string());
        std::string error;
        EXPECT_EQ(ReadTextFile(path, &error), std::nullopt);
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
}

// What a path names decides whether it may be replaced: a regular file or
// nothing yet; never a directory, FIFO, device or symbolic link, each of
// which is left exactly as it was with a reason naming it.
TEST(AtomicFileTest, OnlyARegularFileIsReplaced) {
    test::TempDir tmp;
    std::ofstream(tmp / "target.png") << "kept";
    fs::create_directory(tmp / "folder");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    fs::create_symlink(tmp / "target.png", tmp / "link.png");
    // A null device of the test's own (where the right to make one is given),
    // never the system's: a writer that got it wrong would replace it.
    const bool device = ::mknod((tmp / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        fs::path path;
        const char* reason;
    };
    std::vector<Case> cases = {Case{tmp / "folder", "a directory"}, Case{tmp / "fifo", "a FIFO"},
                               Case{tmp / "link.png", "a symbolic link"}};
    if (device) cases.push_back(Case{tmp / "null", "a device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string error;
        EXPECT_FALSE(WriteFileAtomic(c.path, "new", &error));
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_directory(tmp / "folder"));
    EXPECT_TRUE(fs::is_fifo(tmp / "fifo"));
    EXPECT_TRUE(fs::is_symlink(tmp / "link.png"));
    EXPECT_EQ(ReadTextFile(tmp / "target.png"), "kept");
    if (device) {
        EXPECT_TRUE(fs::is_character_file(tmp / "null"));
    }
    std::vector<std::string> names = {"fifo", "folder", "link.png", "target.png"};
    if (device) names.insert(names.begin() + 3, "null");
    EXPECT_EQ(Names(tmp.Path()), names);
}

// A write the disk cannot take (here a file size limit, as a full disk does)
// is an error; the old file stays and no temporary file is left.
TEST(AtomicFileTest, AWriteTheDiskRefusesIsAnErrorAndKeepsTheOldFile) {
    test::TempDir tmp;
    std::ofstream(tmp / "shot.png") << "old";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        const bool ok = WriteFileAtomic(tmp / "shot.png", std::string(64 * 1024, 'x'), &error);
        const std::string report = (ok ? "ok " : "failed ") + error;
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(report.rfind("failed ", 0), 0u) << report;
    EXPECT_NE(report.find("shot.png"), std::string::npos) << report;
    EXPECT_EQ(ReadTextFile(tmp / "shot.png"), "old");
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"shot.png"});
}

TEST(AtomicFileTest, ReadingStopsAtItsLimitAndNeverWaitsOnAFifo) {
    test::TempDir tmp;
    std::ofstream(tmp / "big.json") << std::string(5000, ' ');
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    std::string error;
    EXPECT_EQ(ReadTextFile(tmp / "big.json", &error, 4096), std::nullopt);
    EXPECT_NE(error.find("4096"), std::string::npos) << error;
    EXPECT_EQ(ReadTextFile(tmp / "big.json", &error, 5000), std::string(5000, ' '));
    EXPECT_EQ(ReadTextFile(tmp / "fifo", &error), std::nullopt);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace rf
