/*
 * Runs sequences of file operations in a fresh temporary folder against a FileInFolderWatch and
 * checks after each step whether ReadEvents() reports a change. One test keeps the folder in place
 * and varies what happens to the file and its neighbours; another makes the folder appear, vanish
 * and move, so that the watch has to climb and descend; the last covers folders that Start()
 * refuses.
 */
#include "platform/linux/file_in_folder_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {
namespace {

namespace fs = std::filesystem;

// inotify queues its events as each call returns, so a step's events are there to read at once.
class FileInFolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char pattern[] = "/tmp/file-in-folder-watch-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The temporary stream closes at the end of the statement, so the close-after-write event is
  // queued before the step is checked.
  static void Write(const fs::path& file, const char* text) { std::ofstream(file) << text; }

  struct Step {
    const char* label;
    std::function<void()> act;
    bool changed;
  };
  // ReadEvents() empties the queue after each step, so a step is judged by its own events. Steps
  // build on the files left by earlier ones, so their order matters. watching() must hold even
  // after the folder is gone, since an ancestor then takes over.
  void Play(FileInFolderWatch& watch, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.label);
      step.act();
      EXPECT_EQ(watch.ReadEvents(), step.changed);
      EXPECT_TRUE(watch.watching());
    }
  }

  fs::path root_;
};

TEST_F(FileInFolderWatchTest, TheFileWrittenEitherWayButNotItsNeighbours) {
  const fs::path file = root_ / "kioslaverc";
  const auto watch = FileInFolderWatch::Start(root_.string(), "kioslaverc");
  ASSERT_NE(watch, nullptr);
  Play(*watch,
       {
           {"nothing yet", [] {}, false},
           {"another file", [&] { Write(root_ / "kdeglobals", "x"); }, false},
           {"created", [&] { Write(file, "1"); }, true},
           {"written in place", [&] { Write(file, "2"); }, true},
           {"replaced by a rename",
            [&] {
              // This write reports the name "kioslaverc.new", which does not match; it is the
              // rename onto the watched name that makes the step true.
              Write(root_ / "kioslaverc.new", "3");
              fs::rename(root_ / "kioslaverc.new", file);
            },
            true},
           {"renamed away", [&] { fs::rename(file, root_ / "kioslaverc.old"); }, true},
           {"another renamed", [&] { fs::rename(root_ / "kioslaverc.old", root_ / "o"); }, false},
           {"deleted",
            [&] {
              // Creation, writing and deletion are drained by one ReadEvents() call and give a
              // single true.
              Write(file, "4");
              fs::remove(file);
            },
            true},
           {"a folder of the same name elsewhere",
            [&] { fs::create_directories(root_ / "sub" / "kioslaverc"); }, false},
       });
}

TEST_F(FileInFolderWatchTest, AFolderThatComesLaterAndGoesAgain) {
  // Both levels are missing at first, so the watch starts on root_ waiting for "config", then
  // moves to "config" waiting for "home".
  const fs::path folder = root_ / "config" / "home";
  // The trailing slashes must be dropped, or the folder would not be split into the right names.
  const auto watch = FileInFolderWatch::Start(folder.string() + "//", "kioslaverc");
  ASSERT_NE(watch, nullptr);
  Play(
      *watch,
      {
          {"a folder off the way", [&] { fs::create_directory(root_ / "other"); }, false},
          {"the first folder on the way", [&] { fs::create_directory(root_ / "config"); }, false},
          {"the file's name off the way", [&] { Write(root_ / "config" / "kioslaverc", "x"); },
           false},
          {"the folder, empty", [&] { fs::create_directory(folder); }, false},
          {"the file in it", [&] { Write(folder / "kioslaverc", "1"); }, true},
          {"the folders removed", [&] { fs::remove_all(root_ / "config"); }, true},
          {"made again with the file at once",
           [&] {
             // The watch is back on root_ here and sees just "config" appear. The change is found
             // by FileExists() once Place() has come down to the folder.
             fs::create_directories(folder);
             Write(folder / "kioslaverc", "2");
           },
           true},
          {"then written", [&] { Write(folder / "kioslaverc", "3"); }, true},
          {"the folder renamed away", [&] { fs::rename(folder, root_ / "config" / "gone"); }, true},
          {"the renamed folder's file",
           [&] { Write(root_ / "config" / "gone" / "kioslaverc", "4"); }, false},
      });
}

TEST_F(FileInFolderWatchTest, OnlyAnAbsoluteFolder) {
  EXPECT_EQ(FileInFolderWatch::Start("relative/folder", "kioslaverc"), nullptr);
  EXPECT_EQ(FileInFolderWatch::Start("", "kioslaverc"), nullptr);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
