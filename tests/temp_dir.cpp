/*
 * Claims a randomly named folder on construction, resolves the names given to the other methods
 * against it, and deletes the whole tree on destruction.
 */
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 gen(seed());
  fs::path base = fs::temp_directory_path();
  for (int tries = 0; tries < 100; ++tries) {
    fs::path candidate = base / ("hosttest." + std::to_string(gen() % 1000000000));
    // False means the name is already taken, so another is drawn; other failures throw at once.
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing, which in a destructor
  // would end the process.
  fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string &name) const {
  return (fs::path(path_) / name).string();
}

void TempDir::write(const std::string &name, const std::string &content) const {
  // Binary mode keeps Windows from turning "\n" into "\r\n".
  std::ofstream f(file(name), std::ios::binary);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + file(name));
}

std::string TempDir::read(const std::string &name) const { return read_file(file(name)); }

// The parent must exist already, as only the last component is created.
void TempDir::make_dir(const std::string &name) const { fs::create_directory(file(name)); }

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
