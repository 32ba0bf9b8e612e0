// A scratch board for the intake tests: an area directory, the run's work
// directory and an open run log in a fresh temporary directory.
#ifndef TYD_INTAKE_INTAKE_TEST_UTIL_H_
#define TYD_INTAKE_INTAKE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/config.h"
#include "intake/intake_run.h"
#include "platform/file.h"
#include "platform/system.h"

namespace tyd::intake {

class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-intake-XXXXXX";
    root_ = mkdtemp(tmpl);
    area_ = root_ + "/area/";
    std::filesystem::create_directories(area_);
    for (int i = 0; i < 256; ++i) config_.filterTable[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(platform::CreateWorkDir(root_ + "/", &run_.workDir), 0);
    ASSERT_FALSE(run_.workDir.empty());
    ASSERT_EQ(platform::Create(root_ + "/TYD.LOG", log_), 0);
    run_.log = &log_;
    run_.board = &board_;
    config_.crackList = "";
  }
  void TearDown() override {
    platform::Close(log_);
    platform::RemoveWorkDir();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  void PutArea(const std::string& name, const std::string& bytes) { Put(area_ + name, bytes); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Log() {
    platform::Flush(log_);
    return Read(root_ + "/TYD.LOG");
  }
  std::string Diz() { return Read(run_.workDir + "FILE_ID.DIZ"); }
  bool DizExists() { return std::filesystem::exists(run_.workDir + "FILE_ID.DIZ"); }

  // An unpacker that copies the new file itself to FILE_ID.DIZ ("cp FILE
  // FILE_ID.DIZ" in the work directory): files with this extension carry
  // their description text as their content.
  void AddCopyUnpacker(const std::string& pattern) {
    config_.unpackers.push_back({pattern, "/bin/cp", "/bin/cp"});
  }

  std::string root_;
  std::string area_;
  config::Config config_;
  platform::File log_;  // the run log
  BoardFiles board_;    // the board's own files
  IntakeRun run_;       // the three above
};

}  // namespace tyd::intake

#endif  // TYD_INTAKE_INTAKE_TEST_UTIL_H_
