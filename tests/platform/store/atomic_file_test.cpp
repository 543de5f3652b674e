// WriteFileAtomic and ReadTextFile: contents in place, no temporary files
// left behind, clear failures that leave the old file alone.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rf
