// Running gnuplot on a script in a temporary folder of its own.
#pragma once

#include <string>

namespace vesk::plot {

// A temporary folder, removed with everything in it when the object goes.
class tempdir {
 public:
  tempdir();  // throws error
  ~tempdir();
  tempdir(const tempdir&) = delete;
  tempdir& operator=(const tempdir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file in the folder; throws error.
  void write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

// Runs gnuplot on `script` (which must set its own output, to `output`), in
// `dir`, and renames the picture into place as `png`. Throws error when
// gnuplot is missing, fails or leaves no picture.
void rungnuplot(const tempdir& dir, const std::string& script, const std::string& png);

}  // namespace vesk::plot
