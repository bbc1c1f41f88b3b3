// vesk waterfall: a picture of a sample file's spectrum over its period, the
// signals of its truth marked.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "audio/audio.h"
#include "check/check.h"
#include "demod/demod.h"
#include "plot/plot.h"
#include "spectrum/spectrum.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

struct waterfallargs {
  std::string file, from = "1200", to = "1600", truth, listing, png, range = "-5:15", title,
                    average = "0", minutes = "2", period = "0", channel = "1", start;
  bool hasstart = false;  // --start given (an empty value is no time)
};

// The signals of the file from its truth or its run's listing. A truth must
// be of the file's period, and a listing must name the file.
std::vector<check::signal> signalsof(const waterfallargs& a, const std::string& name, int minutes) {
  if (!a.truth.empty()) {
    try {
      const std::vector<corpus::truthrow> rows = corpus::readtruth(a.truth);
      sameperiod(a.truth, corpus::truthperiod(rows, a.truth), a.file, minutes);
      std::vector<check::signal> all = check::fromtruth(rows);
      std::erase_if(all, [&](const check::signal& s) { return s.file != name; });
      return all;
    } catch (const corpus::badtruth& e) {
      throw failure(e.what());
    }
  }
  if (!a.listing.empty()) {
    std::ifstream in(a.listing);
    if (!in) throw failure(a.listing + ": cannot open: " + std::strerror(errno));
    try {
      std::vector<check::signal> all =
          check::fromlisting(check::readlisting(in, a.listing), minutes);
      const bool listed = !all.empty();
      std::erase_if(all, [&](const check::signal& s) { return s.file != name; });
      // A vesksim run puts as many signals in each file, so a listing that
      // has signals has some in every file of its run.
      if (listed && all.empty())
        throw failure(a.listing + ": lists no signal of " + name +
                      " (as vesksim names the files of " + std::to_string(minutes) +
                      "-minute periods): a listing of another run");
      return all;
    } catch (const check::badinput& e) {
      throw failure(e.what());
    }
  }
  return {};
}

void waterfall(const waterfallargs& a) {
  const double from = realoption("--from", a.from), to = realoption("--to", a.to);
  if (from < 0 || from >= 6000)
    badvalue("--from", a.from, "must be 0 Hz or more and below 6000 Hz");
  if (to <= 0 || to > 6000) badvalue("--to", a.to, "must be above 0 Hz and at most 6000 Hz");
  if (!(to > from)) badpair("--from", a.from, "--to", a.to, "--from must be below --to");
  const auto colon = a.range.find(':');
  if (colon == std::string::npos) badvalue("--range", a.range, "must be LO:HI in dB");
  const auto [lodb, hidb] = rangeoption("--range", a.range);
  if (!(hidb > lodb)) badvalue("--range", a.range, "LO must be below HI");
  const double average = realoption("--average", a.average);
  if (average < 0 || average > 600) badvalue("--average", a.average, "must be 0 to 600 seconds");
  if (!a.truth.empty() && !a.listing.empty())
    badvalue("--listing", a.listing, "goes with a file of a vesksim run, not with --truth");
  refuseinput("--png", a.png, std::vector<std::string>{a.file, a.truth, a.listing});

  // A file of one period, or period --period of a longer recording, its
  // periods cut as vesk decode cuts them.
  audio::sound snd;
  const std::int64_t longminutes = wholeoption("--minutes", a.minutes, a.minutes);
  if (longminutes != static_cast<int>(longminutes) ||
      !coding::samplespersymbol(static_cast<int>(longminutes)))
    badvalue("--minutes", a.minutes, "must be " + std::string(coding::periodnames));
  const std::int64_t period = wholeoption("--period", a.period, a.period);
  const audio::input channel = inputchanneloption(a.channel);
  const std::optional<int> start =
      !a.hasstart ? std::nullopt : std::optional<int>(startoption(a.start));
  try {
    audio::recording r(a.file, channel);
    warnlossy("vesk waterfall", r);
    const periodcut c = cutrecording(r, static_cast<int>(longminutes), start);
    snd.minutes = c.minutes;
    const std::int64_t n = c.count;
    if (n == 0) snd = audio::readfile(a.file, channel);  // says why
    if (period < 0 || period >= n)
      badvalue("--period", a.period,
               "must be 0 to " + std::to_string(n - 1) + ": " + a.file + " holds " +
                   std::to_string(n) + " " + std::to_string(snd.minutes) + "-minute periods");
    snd.samples = r.period(snd.minutes, period, c.first);
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
  const std::string name = std::filesystem::path(a.file).filename().string();
  const std::vector<check::signal> signals = signalsof(a, name, snd.minutes);
  const int nsps = demod::samplespersymbol(snd.minutes).value();
  const std::vector<float> x(snd.samples.begin(), snd.samples.end());

  // Windows of one symbol, so the bins are the tone spacing, every quarter
  // symbol; averaged along time when asked.
  const int hop = nsps / 4;
  const int n = std::max(1, static_cast<int>(std::lround(average * demod::samplerate / hop)));
  const spectrum::spectrogram raw = spectrum::stft(x, nsps, hop, 0, from, to);
  // The noise, from the picture before any averaging.
  const double noise = spectrum::binnoise(raw);

  const spectrum::spectrogram s = spectrum::smooth(raw, n);

  std::vector<plot::mark> marks;
  const double spacing = static_cast<double>(demod::samplerate) / nsps;
  for (const check::signal& sig : signals) {
    plot::mark m;
    m.start_s = sig.dt_s;
    m.end_s = sig.dt_s + static_cast<double>(coding::nframe) * nsps / demod::samplerate;
    m.freq_hz = sig.freq_hz;
    m.endfreq_hz = sig.freq_hz + sig.drift_hz_per_min * (m.end_s - m.start_s) / 60;
    m.width_hz = 8 * spacing;
    m.label = sig.msgsent;
    marks.push_back(m);
  }
  char what[200];
  std::snprintf(what, sizeof what,
                "%d-minute period, windows of one symbol (%.3g s, %.3g Hz bins)%s", snd.minutes,
                static_cast<double>(nsps) / demod::samplerate, spacing,
                n > 1 ? (", power averaged over " + a.average + " s").c_str() : "");
  const std::string title = a.title.empty() ? name + ": " + what : a.title;
  try {
    plot::waterfall(a.png, title, s, noise, lodb, hidb, marks);
  } catch (const plot::error& e) {
    throw failure(e.what());
  }
}

}  // namespace

void addwaterfall(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "waterfall", "Draw the spectrum of a sample file over its period, its signals marked");
  auto a = std::make_shared<waterfallargs>();
  // An option given twice takes its last value, as in vesk make: so a script
  // can put its own band before the user's options and let them replace it.
  cmd->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cmd->add_option("file", a->file, "The sample file")->required()->type_name("FILE");
  cmd->add_option("--from", a->from, "Lowest frequency, Hz [1200]")->type_name("HZ");
  cmd->add_option("--to", a->to, "Highest frequency, Hz [1600]")->type_name("HZ");
  cmd->add_option("--truth", a->truth, "Mark the signals of this truth.csv")->type_name("FILE");
  cmd->add_option("--listing", a->listing, "Mark the signals of this vesksim listing")
      ->type_name("LISTING");
  cmd->add_option("--png", a->png, "The picture to write")->required()->type_name("FILE");
  cmd->add_option("--range", a->range, "Colour scale, dB above the noise [-5:15]")
      ->type_name("LO:HI");
  cmd->add_option("--average", a->average, "Average the power over S seconds [0: none]")
      ->type_name("S");
  cmd->add_option("--title", a->title, "The picture's title")->type_name("TEXT");
  cmd->add_option("--minutes", a->minutes, "Period of a recording longer than one period [2]")
      ->type_name("M");
  cmd->add_option("--period", a->period, "Which period of such a recording, from 0 [0]")
      ->type_name("N");
  cmd->add_option("--input-channel", a->channel,
                  "The channel of a stereo file read: 1 (left), 2 (right) or mix [1]")
      ->type_name("1|2|mix");
  CLI::Option* start =
      cmd->add_option("--start", a->start,
                      "Clock time (UTC) of a recording's first sample, as for vesk decode")
          ->type_name("HH:MM:SS");
  cmd->callback([a, start] {
    a->hasstart = start->count() > 0;
    waterfall(*a);
  });
}

}  // namespace vesk::cli
