// Sample files: one period of 16-bit samples at 12000 Hz, mono, written as a
// standard RIFF/WAVE file or in vesksim's layout, and read back from either.
//
// WAV: a 44-byte RIFF/WAVE header (PCM, 1 channel, 12000 Hz, 16 bits) written
// by libsndfile, then the samples, little-endian. A reader that skips 44 bytes
// reads the same samples as from a raw44 file.
// raw44: 44 zero bytes, then the samples, little-endian (vesksim's files).
// Either way a file of a period of m minutes holds 44 + 2 x (720000 m - 72000)
// bytes, m one of 1, 2, 5, 10, 30.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "coding/periods.h"

namespace vesk::outfile {
class pending;
}

namespace vesk::audio {

using coding::samplerate;
inline constexpr std::size_t headerbytes = 44;

enum class format { wav, raw44 };

// "wav" or "raw44".
std::string_view formatname(format f);
std::optional<format> parseformat(std::string_view name);

// An unreadable or unwritable sample file; what() is one line that names the
// file and says what was wrong with it.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// Whether a file named `name` (no folder) in a folder is taken for a sample
// file: not hidden (no leading '.') and ending in ".wav", in any case
// (".WAV", ".Wav").
bool samplefilename(std::string_view name);

// Writes the samples to `path` in format `f`: under a temporary name in the
// same folder, renamed to `path` when complete (see outfile::pending). Any
// number of samples; throws error naming the file.
void writefile(const std::string& path, std::span<const std::int16_t> samples, format f);

// The same into a file being written, left for the caller to commit (so that
// it can choose when the file appears under its name).
void writefile(outfile::pending& file, std::span<const std::int16_t> samples, format f);

// A sample file read back.
struct sound {
  std::vector<std::int16_t> samples;
  int minutes = 0;  // the period: 1, 2, 5, 10 or 30
  format fmt = format::wav;
};

// Reads the sample file at `path`. A file beginning with "RIFF" is read as
// WAV (by libsndfile, so any header it reads, WAVE_FORMAT_EXTENSIBLE too) and
// must be PCM 16-bit, one channel, 12000 Hz, its data complete (not cut short
// of what its header declares) and one period long; otherwise the file must
// be a raw44 file of exactly 44 + 2 x samples bytes of one period with 44 zero
// bytes at its start. Throws error naming the file and the fault (missing,
// wrong size, truncated, wrong rate, channels or sample format, formats named
// in words: "24-bit PCM", "32-bit float", "a FLAC file of 16-bit PCM").
sound readfile(const std::string& path);

}  // namespace vesk::audio
