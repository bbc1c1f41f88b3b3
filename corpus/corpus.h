// A corpus of sample files for testing receivers: the plan of every file (its
// signals with their messages, levels, frequencies, starts, drifts and
// channel), the making of each file's samples and truth, and the record of
// the options (corpus.json) from which the same corpus is made again.
//
// The corpus is a pure function of its options: every random choice is keyed
// by (seed, file, signal) and the noise by (seed, file, sample) (see
// channel/channel.h), so file k is the same whatever else is made, on any
// thread, in any shard.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "channel/channel.h"
#include "coding/coding.h"
#include "common/text.h"
#include "corpus/truth.h"

namespace vesk::corpus {

// How the level of each signal is set.
enum class levelmode {
  fixed,   // every signal at snr
  sweep,   // files per point at snrlo, snrlo + step, ... up to snrhi
  random,  // uniform in snrlo..snrhi per signal
};

// The options a corpus is made from (everything but where it goes and how
// many threads make it).
struct options {
  // The messages used in turn, signal after signal, file after file; empty
  // with randommessages.
  std::vector<std::string> messages;
  bool randommessages = false;
  int minutes = 2;
  std::int64_t files = 1;  // per level point when swept
  std::int64_t signalslo = 1, signalshi = 1;
  levelmode level = levelmode::fixed;
  double snr = -20;  // dB, fixed
  double snrlo = 0, snrhi = 0, snrstep = 1;
  double freqlo = 1200, freqhi = 1600;  // Hz, tone 0 at the start
  double mingap = -1;                   // Hz; negative: the signal's width
  bool even = false;
  double dtlo = 1, dthi = 1;        // s
  double driftlo = 0, drifthi = 0;  // Hz per minute
  channel::model channel;
  std::uint64_t seed = 1;
  std::int64_t shardk = 1, shardn = 1;  // files shardk, shardk + shardn, ...
  audio::format format = audio::format::wav;
  // The file's layout beyond its format (see audio::layout), the noise's
  // level in dBFS (none: vesksim's scale, unit noise as 17.78 counts of
  // 16 bits, -65.3 dBFS), a sound card's clock off by a ppm drawn per file
  // from clocklo..clockhi, and SigMF metadata beside each file.
  int rate = coding::samplerate;
  audio::depth bits = audio::depth::pcm16;
  int channels = 1;
  bool stereoboth = true;
  std::optional<double> leveldbfs;
  bool clock = false;
  double clocklo = 0, clockhi = 0;
  bool sigmf = false;
  // The rest of the air, all off by default: static crashes, interfering
  // stations, and the receiver's chain after them: a noise blanker, the
  // passband filter and the AGC, in that order (see channel/channel.h).
  channel::impulselaw impulses;
  double classa = 0, classagamma = 0;  // Middleton's class A noise's A and gamma; A 0: Gaussian
  bool blanker = false;
  double passlo = 0, passhi = 0;  // the receiver's passband, Hz; hi 0: none
  std::string agc;                // the receiver's AGC: "", fast or slow
  channel::interference interference;
  // A recording of band noise in place of the Gaussian noise (empty: none),
  // and its samples at 12000 Hz scaled to unit mean power (see readnoisebed),
  // read once for the whole corpus. Its length and digest are recorded, so
  // that the offsets are the options' alone and a changed recording is
  // noticed.
  std::string noisefile;
  std::int64_t noisesamples = 0;  // the bed's length at 12000 Hz
  std::uint64_t noisedigest = 0;  // beddigest of the bed; 0 until it is read
  std::shared_ptr<const std::vector<float>> noisebed;
};

// A noise bed: the recording at `path` (any that audio::recording reads, its
// left channel) at 12000 Hz, scaled so that its mean power per sample is 1,
// the Gaussian noise's, so that an SNR means the same on it. Throws
// audio::error naming the file when it cannot be read, is shorter than a
// second or is silent.
std::shared_ptr<const std::vector<float>> readnoisebed(const std::string& path);

// The digest of a noise bed as used (readnoisebed's samples): FNV-1a of 64
// bits over each sample's 32-bit float in turn, its four bytes from the
// lowest. It tells a changed recording, not a forged one.
std::uint64_t beddigest(std::span<const float> bed);

// The cross-fade where a noise bed shorter than a file is looped: 50 ms, or
// a quarter of the bed when that is shorter.
std::int64_t bedfade(std::int64_t bedlength);

// Where file k's noise starts in a bed of `bedlength` samples, for a file of
// `n` samples: uniform over the starts that hold the file whole, or, when
// the bed is shorter than the file, over the loop (bedlength - bedfade); by
// (seed, noisebed, k).
std::int64_t bedoffset(std::uint64_t seed, std::int64_t k, std::int64_t bedlength, std::int64_t n);

// Fills dat with the bed from `offset` on. A bed shorter than dat is looped:
// with F = bedfade, the loop is bed[0 .. L - F) with L the bed's length, its
// first F samples cross-faded with the F after it (sin and cos weights, so
// that the power of uncorrelated noise stays), so the loop joins smoothly;
// the first pass, from the offset, is the bed as it is.
void fillbed(std::span<float> dat, std::span<const float> bed, std::int64_t offset);

// noisebed.csv, beside the truth with --noise-file: file, noise_file (the
// recording as given) and noise_first_sample (the bed's 12000 Hz sample, from
// 1, that is the file's first).
std::string noisebedheader();
struct fileplan;
std::string noisebedrows(const options& o, const fileplan& p);

// Whether the corpus's files are other than vesksim's layout (another rate,
// depth, channel count, FLAC, a level or a clock given): its truth then has
// the columns of airtruthcolumns besides.
bool air(const options& o);

// The layout of the corpus's files.
audio::layout layoutof(const options& o);

// The name of file k: the corpus's name (see truth.h), ending ".flac" in
// place of ".wav" for FLAC files.
std::string samplename(const options& o, std::int64_t k);

// The size in bytes of each of the corpus's sample files; none for FLAC.
std::optional<std::uint64_t> samplebytes(const options& o);

// The band interferers are put in: freqlo to freqhi plus the signal's width.
std::array<double, 2> interferenceband(const options& o);

// How file p's 12000 Hz synthesis lies in the file: through a clock of c =
// 1 + ppm 1e-6 the file's samples hold c times the synthesis's (see
// makefile).
struct fileview {
  double clock = 1;              // c
  double scale = 1;              // file samples per synthesis sample: rate / (12000 c)
  std::int64_t synthesis = 0;    // synthesis samples made: the file's at 12000 Hz, or
                                 // with a clock ceil(that x c) and a second for the
                                 // resampler's reach
  std::int64_t covered = 0;      // those the file's time holds: ceil(samples at 12000 Hz x c)
  std::int64_t filesamples = 0;  // the file's own samples, at its rate
  // The file's own sample (from 0, within the file) nearest the synthesis's
  // sample `at` (from 0).
  std::int64_t filesample(std::int64_t at) const;
};
fileview viewof(const options& o, const fileplan& p);

// The sidecar files beside truth.csv, each with its header line and one row
// per crash or interferer in the file, in file order; written only when
// their condition is on. impulses.csv: file, first_sample and last_sample
// (positions from 1 of the 12000 Hz synthesis), peak (the crash's first
// sample in noise rms units, 4 decimals) and peak_db (20 log10 |peak|, 2
// decimals), and for a file of another layout (see air) file_sample, the
// file's own sample (from 1) at first_sample. interferers.csv: file, kind
// (carrier, keyed, fsk, psk), freq_hz (2 decimals: at the start, a burst's
// centre), width_hz (2 decimals), drift_hz_per_min (3 decimals), start_s and
// end_s (5 decimals: its first sample's index / 12000 and one past its
// last, within the file), level_db (2 decimals, as snr_db); for a file of
// another layout the frequencies, drift and times as the receiver sees them
// through the clock, and freq_hz in the shortest form that reads back, as
// the truth's.
bool hasimpulses(const options& o);
bool hasinterferers(const options& o);
std::string impulsesheader(const options& o);
std::string interferersheader();
std::string impulserows(const options& o, const fileplan& p);
std::string interfererrows(const options& o, const fileplan& p);

// One row of interferers.csv, as read back.
struct interfererrow {
  std::string file;
  std::string kind;
  double freq_hz = 0, width_hz = 0, drift_hz_per_min = 0, start_s = 0, end_s = 0, level_db = 0;
};

// Reads interferers.csv at `path`: its header line must be
// interferersheader()'s. Throws badtruth naming the file and the line, for a
// file that cannot be read or a number that is not finite.
std::vector<interfererrow> readinterferers(const std::string& path);

// The signal's width: 9 tone spacings (9 x 12000 / samples per symbol).
double signalwidth(int minutes);

// The minimum gap in use: mingap, or the signal's width when negative.
double gapinuse(const options& o);

// The level points: one (snr) when fixed, the swept points, or none when
// random (each signal's level is drawn). A sweep's points are snrlo + i x
// step for i = 0, 1, ... while they stay below snrhi + step / 1000 (so the top
// end counts despite rounding).
std::vector<double> levelpoints(const options& o);

// Files in the whole corpus: files x points (files when random); the
// largest int64 when that overflows (check refuses it).
std::int64_t totalfiles(const options& o);

// The files of this shard, in order.
std::vector<std::int64_t> shardfiles(const options& o);
// How many those are, counted without listing them.
std::int64_t shardcount(const options& o);

// The first problem with the options that would stop the corpus being made:
// the option, its value and why; empty when there is none. Checks ranges,
// counts and that the signals of a file fit the band with the gap.
struct problem {
  std::string option, value, why;
};
std::optional<problem> check(const options& o);

// What makes `message` (the text to send, cut to 22 characters) one the
// corpus cannot carry, in words; empty when it can. The mode sends printable
// ASCII only: a message that is empty or all blanks, or holds a control
// character or a byte outside ASCII (128 to 255, as in UTF-8 or Latin-1
// text), is refused.
std::string messagefault(std::string_view message);

// A message list: lines of `text`, the first 22 characters of each, CR and LF
// ends dropped, blank lines and lines beginning with '#' skipped. A line that
// messagefault refuses is refused: the reason, naming the line, in `error`.
std::vector<std::string> readmessages(const std::string& text, std::string& error);

// A random message drawn from `s` (its draws from `draw` on): CQ with a grid,
// CQ with a number, a reply with a grid or a report (-01..-30, R-01..R-30),
// RO, RRR, 73, compound callsigns with the table's prefixes and suffixes, and
// free text, in the proportions of ordinary traffic.
std::string randommessage(const channel::stream& s, std::uint32_t draw);

// One signal as planned.
struct plannedsignal {
  std::string message;  // as asked
  msgtext msgsent;
  int text = 0;
  coding::tones tones{};
  double freq_hz = 0;
  std::int64_t start = 0;  // index of the first sample, from 0
  double snr_db = 0;
  double drift_hz_per_min = 0;
};

// One file as planned.
struct fileplan {
  std::int64_t k = 0;  // file number, from 1
  std::string name;
  bool noisy = true;     // false when its level is 90 dB or more
  double clock_ppm = 0;  // the sound card's clock, drawn when options::clock
  std::vector<plannedsignal> signals;
};

// The plans of files. Every choice for file k (its signal count, and each
// signal's message, frequency, start, level and drift) is a function of
// (seed, file, signal) alone, so planning file k costs the same whatever the
// corpus's size. With a message list, a file of a fixed signal count n takes
// the list's places (k - 1) n, (k - 1) n + 1, ... (the whole list in turn,
// file after file); with a count drawn for each file, it takes the places
// from one drawn uniformly over the list for that file, in turn.
class planner {
 public:
  explicit planner(options o);  // throws message::invalid_character
  // Signals in file k (1 .. totalfiles).
  std::int64_t signalcount(std::int64_t k) const;
  fileplan plan(std::int64_t k) const;

 private:
  options o_;  // its own copy
  std::vector<double> points_;
  struct coded {
    msgtext msgsent;
    int text = 0;
    coding::tones tones{};
  };
  std::vector<coded> coded_;  // the message list, coded once
};

// The buffers of one thread.
struct workspace {
  std::vector<float> dat;
  std::vector<std::int16_t> iwave;
  std::vector<float> values;  // of a file of another layout (see air)
};

// Makes a planned file: its samples in ws.iwave (noise, the signals added in
// order, converted as vesksim converts) and its truth rows. A file of
// another layout (see air) has instead its values in ws.values, in 16-bit
// counts at its rate: the 12000 Hz synthesis times the level's gain,
// resampled by audio::resample to the file's rate, or with a clock off by p
// ppm to rate / (1 + p 1e-6) so that, labelled with the nominal rate, every
// frequency is (1 + p 1e-6) times its own and every duration 1 / (1 + p 1e-6)
// times (the synthesis made long enough to fill the file); its rows give
// the saturated samples the file will hold (audio::writevalues's count).
std::vector<truthrow> makefile(const options& o, const fileplan& p, workspace& ws);

// Writes the file that makefile made into `file`, in the corpus's layout.
void writesample(outfile::pending& file, const options& o, const workspace& ws);

// What makes options::sigmf impossible for the corpus's layout, in words;
// empty when nothing does.
std::string sigmffault(const options& o);

// The SigMF record (NAME.sigmf-meta) of a made file, from its rows: global
// core:datatype (ri16_le, ri32_le or rf32_le), core:sample_rate,
// core:num_channels and core:dataset (the sample file, its header skipped
// by the capture's core:header_bytes), and one annotation per signal with
// anything in the file: core:sample_start and core:sample_count in the
// file's own samples, core:freq_lower_edge and core:freq_upper_edge (tone 0
// to tone 8 over its drift), core:label the message a receiver shows and
// core:comment its level and channel.
std::string sigmfmeta(const options& o, const fileplan& p, std::span<const truthrow> rows);

// What a name in a corpus's folder is to the corpus of `o`: one of its
// records (truth.csv, corpus.json), one of the sample files of its shard, the
// SigMF record of one (NAME.sigmf-meta, with options::sigmf), the temporary
// file of one of those (".NAME.XXXXXX", see outfile), or none of its files.
enum class ownfile { none, record, sample, temporary, meta };
ownfile corpusfile(const options& o, std::string_view name);

// The truth row of signal s (from 0) of a planned file as far as the plan
// alone tells it: every column but realised_snr_db, first_sample and
// last_sample, which only making the file gives (left 0).
truthrow plannedrow(const options& o, const fileplan& p, std::size_t s);

// corpus.json: the program's version, every option (the messages listed in
// full), the seed and the counts: files in the whole corpus, and the files
// and signals this folder holds (those completed).
std::string corpusjson(const options& o, std::string_view version, std::int64_t nfiles,
                       std::int64_t nsignals);

// The options recorded in a corpus.json; throws badtruth naming the file and
// the field when it cannot be read.
options readcorpusjson(const std::string& text, const std::string& name);

}  // namespace vesk::corpus
