// Temporary folders and files for the tests, on every platform.
#ifndef TESTS_TEMP_DIR_H
#define TESTS_TEMP_DIR_H

#include <string>

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const;
  void write(const std::string &name, const std::string &content) const;
  std::string read(const std::string &name) const;
  void make_dir(const std::string &name) const;

 private:
  std::string path_;
};

// All of a file's bytes; empty if it cannot be read.
std::string read_file(const std::string &path);

#endif
