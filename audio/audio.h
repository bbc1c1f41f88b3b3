// Sample files: one period of 16-bit samples at 12000 Hz, mono, written as a
// standard RIFF/WAVE file or in vesksim's layout, and read back from either;
// and the other layouts a sound card or a recorder gives (other rates, 24-
// and 32-bit and float samples, two channels, FLAC), written and read, with
// libsoxr's resampler between those rates and the mode's 12000 Hz.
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

enum class format { wav, raw44, flac };

// "wav", "raw44" or "flac".
std::string_view formatname(format f);
std::optional<format> parseformat(std::string_view name);

// An unreadable or unwritable sample file; what() is one line that names the
// file and says what was wrong with it.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// Whether a file named `name` (no folder) in a folder is taken for a sample
// file: not hidden (no leading '.') and ending in ".wav", ".flac", ".aif",
// ".aiff", ".ogg", ".oga", ".opus" or ".mp3", in any case (".WAV", ".FLAC").
bool samplefilename(std::string_view name);

// How the samples of a file are stored.
enum class depth { pcm16, pcm24, pcm32, float32 };
// "16", "24", "32" or "float".
std::string_view depthname(depth d);
std::optional<depth> parsedepth(std::string_view name);

// The rates files are written at, Hz.
inline constexpr int rates[] = {8000,  11025, 12000, 16000, 22050,
                                24000, 32000, 44100, 48000, 96000};
inline constexpr const char* ratenames =
    "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 or 96000";
bool writablerate(int hz);

// A file's layout: its format, rate, sample depth and channels. With two
// channels the signal is in both (`both`) or in the left one only, the right
// silent.
struct layout {
  format fmt = format::wav;
  int rate = samplerate;
  depth bits = depth::pcm16;
  int channels = 1;
  bool both = true;
  bool operator==(const layout&) const = default;
};

// What is wrong with writing `l`, in words naming the option; empty when
// nothing is. raw44 is vesksim's layout only (16-bit, mono, 12000 Hz); FLAC
// holds 16- or 24-bit samples.
std::string layoutfault(const layout& l);

// The size in bytes of a file of `frames` frames in layout `l` as writevalues
// writes it; none for FLAC, whose size depends on the samples.
std::optional<std::uint64_t> filebytes(const layout& l, std::int64_t frames);

// Writes `values` (frames at l.rate, in 16-bit counts: full scale 32768, so a
// 16-bit file holds them rounded, halves away from zero) to a file being
// written, in layout `l` (a WAV file's header is the plain PCM or IEEE-float
// one, no extensible header; a float file has its fact chunk and a PAD chunk, no PEAK
// chunk, whose time stamp would make the same values different bytes). A value beyond the
// layout's range is saturated to its end, never wrapped: 16-, 24- and 32-bit samples at their
// largest and smallest integers, float samples at +-1.0 (full scale); a value that is not a number
// is written as 0. Returns the count of values saturated.
std::int64_t writevalues(outfile::pending& file, std::span<const float> values, const layout& l);

// The count of values that writevalues saturates at depth `d`.
std::int64_t saturated(std::span<const float> values, depth d);

// Resamples `in`, a signal at `from` Hz, to `to` Hz by libsoxr's
// very-high-quality recipe (linear phase, a pass band to 91 % of the lower
// Nyquist frequency, 175 dB of stop band), into `out`: out[j] is the signal
// at time j / to, time 0 being in[0]'s, the filter's delay taken out; past the
// input's end the signal is taken as silence. Both rates may be fractional (a
// sound card's clock off its nominal rate). Throws error when libsoxr fails.
void resample(std::span<const float> in, double from, double to, std::span<float> out);

// Writes the samples to `path` in format `f`: under a temporary name in the
// same folder, renamed to `path` when complete (see outfile::pending). Any
// number of samples; throws error naming the file.
void writefile(const std::string& path, std::span<const std::int16_t> samples, format f);

// The same into a file being written, left for the caller to commit (so that
// it can choose when the file appears under its name).
void writefile(outfile::pending& file, std::span<const std::int16_t> samples, format f);

// A sample file read back: its period at 12000 Hz, in 16-bit counts (a
// 16-bit file's samples as they are; other depths at the same full scale,
// 32768, so a 24-bit sample s reads as s / 256 and a float one x as 32768 x).
struct sound {
  std::vector<float> samples;
  int minutes = 0;  // the period: 1, 2, 5, 10 or 30
  format fmt = format::wav;
};

// Which channel of a recording of two or more is read: the left, the right,
// or the mean of the left and the right. A mono recording's one channel is
// read whichever is asked for.
enum class input { left, right, mix };
// "1", "2" or "mix".
std::optional<input> parseinput(std::string_view name);

// A recording opened to be read a period at a time: any WAV (extensible
// header too), FLAC or AIFF file of 8- to 32-bit PCM or of float samples that
// libsndfile reads, at any rate, of one channel or more (the one chosen
// is read, the left by default), or a raw44 file; and Ogg Vorbis, Ogg Opus
// and MPEG audio, decoded by libsndfile (see lossy()). The telephone codings
// (u-law, A-law, ADPCM, GSM 6.10, G.721/G.723) are refused: their noise is
// not the channel's.
class recording {
 public:
  // Throws error naming the file and the fault.
  explicit recording(const std::string& path, input which = input::left);
  ~recording();
  recording(const recording&) = delete;
  recording& operator=(const recording&) = delete;

  const std::string& path() const { return path_; }
  format fmt() const { return fmt_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  std::int64_t frames() const { return frames_; }
  // A lossy coding's words ("an Ogg file of Vorbis"), whose coding may change
  // weak signals; empty for samples as they were recorded.
  const std::string& lossy() const { return lossy_; }
  // The period when the whole recording is one period (its length is one
  // period's 12000 Hz samples at its rate); 0 when it is not.
  int minutes() const;
  // The periods of `minutes` in it: 1 when it is one such period (and
  // `first` is 0), else one every 60 x minutes seconds from `first` seconds
  // into it whose (60 x minutes - 6) seconds it holds whole (a shorter piece
  // at its end is left out).
  std::int64_t periods(int minutes, std::int64_t first = 0) const;
  // Period i's (60 x minutes - 6) seconds, from first + 60 x minutes x i
  // seconds into the recording, at 12000 Hz in 16-bit counts (the channel
  // chosen; resampled by `resample` when the rate is another). Reads only
  // that stretch of the file and a second either side of it. Throws error
  // naming the file.
  std::vector<float> period(int minutes, std::int64_t i, std::int64_t first = 0);
  // All of it at 12000 Hz in the same counts (frames() x 12000 / rate()
  // samples, rounded down).
  std::vector<float> whole();

 private:
  std::string path_;
  format fmt_ = format::wav;
  int rate_ = samplerate, channels_ = 1;
  std::int64_t frames_ = 0;
  input which_ = input::left;
  std::string lossy_;
  void* sf_ = nullptr;  // libsndfile's handle; none for raw44
  // Frames first..last (excluded) of the channel read, at the file's rate.
  std::vector<float> frames(std::int64_t first, std::int64_t last);
};

// Reads the sample file at `path`. A file beginning with "RIFF" is read as
// WAV (by libsndfile, so any header it reads, WAVE_FORMAT_EXTENSIBLE too) and
// must be PCM 16-bit, one channel, 12000 Hz, its data complete (not cut short
// of what its header declares) and one period long; otherwise the file must
// be a raw44 file of exactly 44 + 2 x samples bytes of one period with 44 zero
// bytes at its start. Throws error naming the file and the fault (missing,
// wrong size, truncated, wrong rate, channels or sample format, formats named
// in words: "24-bit PCM", "32-bit float", "a FLAC file of 16-bit PCM").
// Now also any recording that `recording` reads and that is one period
// long, in the same 16-bit counts, its channel `which`.
sound readfile(const std::string& path, input which = input::left);

// A time of day as seconds since 00:00: hours 0 to 23, minutes and seconds 0
// to 59; none for any other (25:61 is no time).
std::optional<int> timeofday(int hours, int minutes, int seconds);

// The clock time (seconds since 00:00) of a recording's first sample from its
// file name `name` (no folder): the first date and time in it, a run of 8 or
// 6 digits (YYYYMMDD or YYMMDD, a month 01 to 12 and a day of it; YY is
// 20YY), then '_' or 'T', then a run of 6 or 4 digits (HHMMSS or HHMM, a
// time of day), neither run touching another digit: 20261225_073117.wav,
// 261225_0731.flac, SDR_20261225T073117Z_14074000.ogg. None when the name
// holds no such date and time ("000000_0731.wav": month 00 is no date).
std::optional<int> nametime(std::string_view name);

}  // namespace vesk::audio
