/*
 * Takes a sample file through its steps: the constructor creates the pending file, write() fills
 * and closes it, and place() commits it. Each step turns an outfile::error into a failure in the
 * program's own words.
 */
#include "common/require.h"
#include "driver/driver.h"
#include "outfile/outfile.h"
#include "samples/raw44.h"

namespace vesk::driver {
namespace {

// vesksim's line for a file that cannot be made or written.
failure wordedfor(const outfile::error& e) {
  using fault = outfile::error::fault;
  if (e.kind() == fault::toolong)
    return failure(exit_failure, "vesksim: " + e.path() + ": file name too long");
  return failure(exit_failure, std::string("vesksim: cannot ") +
                                   (e.kind() == fault::write ? "write " : "create ") + e.path() +
                                   ": " + e.reason());
}

}  // namespace

samplefile::samplefile(const std::string& name) {
  try {
    file_ = std::make_unique<outfile::pending>(name, outfile::naming::byname);
  } catch (const outfile::error& e) {
    throw wordedfor(e);
  }
}

samplefile::~samplefile() = default;

void samplefile::commit(std::span<const std::int16_t> iwave) {
  write(iwave);
  place();
}

void samplefile::write(std::span<const std::int16_t> iwave) {
  require("samplefile::write", !written_, "a file not yet written", 0);
  // Set before the writing starts, so a file whose write failed counts as used and is not written
  // a second time.
  written_ = true;
  try {
    samples::writeraw44(*file_, iwave);
    // Closed inside the try, so that an error met on closing is reported here, before place() can
    // run.
    file_->close();
  } catch (const outfile::error& e) {
    throw wordedfor(e);
  }
}

void samplefile::place() {
  // written_ is also true after a failed write, so the descriptor must be closed as well.
  require("samplefile::place", written_ && file_->fd() < 0 && !file_->temppath().empty(),
          "a file written, not placed", 0);
  try {
    file_->commit();
  } catch (const outfile::error& e) {
    throw wordedfor(e);
  }
}

}  // namespace vesk::driver
