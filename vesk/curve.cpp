// vesk curve: a sweep made, checked by the ideal receiver and drawn, in one
// command; with several channels, one curve each and what each costs
// against the first in dB.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "audio/audio.h"
#include "check/check.h"
#include "plot/plot.h"
#include "score/score.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

struct curveargs {
  std::vector<std::string> channels;
  std::string png, csv, keep, maxcyc = "1000", threads, bin = "1", title;
  bool json = false;
};

// A folder for the corpora, removed at the end unless it is kept.
class corpusfolder {
 public:
  explicit corpusfolder(const std::string& keep) : keep_(!keep.empty()) {
    if (keep_) {
      path_ = keep;
      return;
    }
    std::string templ = (fs::temp_directory_path() / "vesk-curve-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr)
      throw failure("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    path_ = templ;
  }
  ~corpusfolder() {
    std::error_code ec;
    if (!keep_) fs::remove_all(path_, ec);
  }
  corpusfolder(const corpusfolder&) = delete;
  corpusfolder& operator=(const corpusfolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  bool keep_;
  std::string path_;
};

// vesk make with the forwarded options into `out`.
void makecorpus(const std::vector<std::string>& forwarded, const std::string& channel,
                const std::string& out, const std::string& threads) {
  std::vector<std::string> args = {"vesk", "make", "--out", out};
  if (!channel.empty()) args.insert(args.end(), {"--channel", channel});
  if (!threads.empty()) args.insert(args.end(), {"--threads", threads});
  args.insert(args.end(), forwarded.begin(), forwarded.end());
  std::vector<const char*> argv;
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  CLI::App app;
  setup(app);
  addmake(app);
  app.parse(static_cast<int>(argv.size()), argv.data());
}

struct measured {
  std::string channel;
  score::summary sum;
  int minutes = 0;
  std::size_t files = 0, points = 0, signals = 0;
};

measured checkcorpus(const std::string& dir, const std::string& channel, const check::options& opt,
                     double bin) {
  std::vector<check::signal> signals;
  try {
    signals = check::fromtruth(corpus::readtruth(dir + "/truth.csv"));
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  std::vector<check::result> results;
  try {
    results = check::checkall(signals, dir, opt);
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
  measured m;
  m.channel = channel.empty() ? "awgn" : channel;
  score::tally t(bin);
  std::set<std::string> files;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    t.signal(signals[i].snr_db, results[i].what == check::outcome::ok, results[i].measured_snr_db);
    if (results[i].what == check::outcome::wrong) t.falsedecode(signals[i].snr_db);
    files.insert(signals[i].file);
  }
  m.sum = t.finish();
  m.files = files.size();
  m.points = m.sum.points.size();
  m.signals = signals.size();
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".wav") {
      const auto n = audio::periodforsamples((static_cast<std::int64_t>(e.file_size()) - 44) / 2);
      if (n) m.minutes = *n;
      break;
    }
  return m;
}

void curve(const curveargs& a, const std::vector<std::string>& forwarded) {
  for (const std::string& f : forwarded)
    if (f == "--out" || f.rfind("--out=", 0) == 0)
      badvalue("--out", "", "curve makes its own corpora: --keep DIR keeps them");
  check::options opt;
  const std::int64_t maxcyc = wholeoption("--maxcyc", a.maxcyc);
  if (maxcyc < 1 || maxcyc > 1000000) badvalue("--maxcyc", a.maxcyc, "must be 1 to 1000000");
  opt.maxcyc = static_cast<int>(maxcyc);
  opt.threads = threadoption(a.threads);
  const double bin = realoption("--bin", a.bin);
  if (!(bin > 0)) badvalue("--bin", a.bin, "must be above 0");
  std::vector<std::string> channels = a.channels;
  if (channels.empty()) channels.push_back("");
  if (!a.keep.empty() && fs::exists(a.keep) && !fs::is_empty(a.keep))
    badvalue("--keep", a.keep, "holds files already; give a new or empty folder");

  const corpusfolder folder(a.keep);
  std::vector<measured> results;
  for (const std::string& channel : channels) {
    const std::string dir = folder.path() + "/" + (channel.empty() ? "awgn" : channel);
    makecorpus(forwarded, channel, dir, a.threads);
    results.push_back(checkcorpus(dir, channel, opt, bin));
  }

  std::string csv;
  for (const measured& m : results) {
    if (a.json) {
      std::printf("{\"channel\": \"%s\", \"summary\": %s", m.channel.c_str(),
                  score::json(m.sum).c_str());
      std::fputs("}\n", stdout);
    } else {
      std::printf(
          "vesk curve: channel %s, %d-minute periods, %zu files in %zu points, %zu signals\n",
          m.channel.c_str(), m.minutes, m.files, m.points, m.signals);
      std::fputs(score::table(m.sum, true).c_str(), stdout);
      if (&m != &results.front() && m.sum.threshold_db && results.front().sum.threshold_db)
        std::printf("%s costs %.2f dB against %s\n", m.channel.c_str(),
                    *m.sum.threshold_db - *results.front().sum.threshold_db,
                    results.front().channel.c_str());
      if (&m != &results.back()) std::printf("\n");
    }
    std::string table = score::tablecsv(m.sum, true);
    // One table: the channel as the first column.
    std::size_t from = 0;
    bool header = true;
    while (from < table.size()) {
      const std::size_t end = table.find('\n', from);
      const std::string line = table.substr(from, end - from);
      if (header) {
        if (csv.empty()) csv = "channel," + line + "\n";
        header = false;
      } else {
        csv += m.channel + "," + line + "\n";
      }
      from = end + 1;
    }
  }
  if (!a.csv.empty()) writeoutput(a.csv, csv);
  if (!a.png.empty()) {
    std::vector<plot::series> curves;
    for (const measured& m : results) {
      plot::series s;
      char label[160];
      if (m.sum.threshold_db)
        std::snprintf(label, sizeof label, "%s: 50 %% at %.1f dB", m.channel.c_str(),
                      *m.sum.threshold_db);
      else
        std::snprintf(label, sizeof label, "%s", m.channel.c_str());
      s.label = label;
      for (const score::pointrow& p : m.sum.points)
        s.points.push_back({p.snr_db, p.signals, p.decoded});
      curves.push_back(std::move(s));
    }
    const measured& m = results.front();
    const std::size_t perpoint = m.points > 0 ? m.files / m.points : 0;
    char title[300];
    std::snprintf(title, sizeof title,
                  "Ideal receiver at known timing (vesk check, maxcyc %d)\n%d-minute periods, "
                  "%zu files per point with %.3g signals each, %zu signals per channel",
                  opt.maxcyc, m.minutes, perpoint,
                  m.files > 0 ? static_cast<double>(m.signals) / static_cast<double>(m.files) : 0.0,
                  m.signals);
    try {
      plot::ratecurves(a.png, a.title.empty() ? title : a.title, curves);
    } catch (const plot::error& e) {
      throw failure(e.what());
    }
  }
}

}  // namespace

void addcurve(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "curve",
      "Make a sweep (with vesk make's options), check it with the ideal receiver, draw the curve");
  cmd->allow_extras();
  auto a = std::make_shared<curveargs>();
  cmd->add_option("--channel", a->channels,
                  "A channel as vesk make takes it; repeat it for one curve each [awgn]")
      ->type_name("NAME");
  cmd->add_option("--png", a->png, "Draw the curves to FILE")->type_name("FILE");
  cmd->add_option("--csv", a->csv, "Write the tables as CSV to FILE")->type_name("FILE");
  cmd->add_flag("--json", a->json, "Print each summary as a JSON object, one a line");
  cmd->add_option("--keep", a->keep, "Make the corpora in DIR/CHANNEL and keep them")
      ->type_name("DIR");
  cmd->add_option("--maxcyc", a->maxcyc, "Decoder's cycle limit per bit [1000]")->type_name("N");
  cmd->add_option("--bin", a->bin, "Width of the SNR points, dB [1]")->type_name("DB");
  cmd->add_option("--threads", a->threads, "Threads, making and checking [every core]")
      ->type_name("N");
  cmd->add_option("--title", a->title, "The plot's title")->type_name("TEXT");
  cmd->footer("Every other option goes to vesk make: --minutes, --snr, --files, --signals, ...");
  cmd->callback([a, cmd] { curve(*a, cmd->remaining()); });
}

}  // namespace vesk::cli
