// vesk check: the ideal receiver at known timing over a corpus or a vesksim
// run, its decode rate per level and its 50 % point.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "audio/audio.h"
#include "check/check.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "corpus/corpus.h"
#include "score/score.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"
#include "vesk/progress.h"

namespace vesk::cli {
namespace {

struct checkargs {
  std::vector<std::string> inputs;
  std::string listing, csv, maxcyc = "1000", threads, bin = "1", scale;
  bool json = false;
  std::string channel = "1";
};

// The period of a sample file, read as the check reads it.
int readperiod(const std::string& path) {
  try {
    return audio::readfile(path).minutes;
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
}

// The period every file of the corpus in `folder` must have: corpus.json's,
// or when there is none, that of the truth's first file.
void corpusperiod(const std::string& folder, const std::vector<check::signal>& signals,
                  check::options& opt) {
  const std::string json = folder + "/corpus.json";
  std::ifstream in(json, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    try {
      opt.minutes = corpus::readcorpusjson(text.str(), json).minutes;
    } catch (const corpus::badtruth& e) {
      throw failure(e.what());
    }
    if (!coding::samplespersymbol(opt.minutes))
      throw failure(json + ": a period of " + std::to_string(opt.minutes) + " minutes, not " +
                    std::string(coding::periodnames));
    opt.minutesfrom = json;
  } else if (!signals.empty()) {
    const std::string first = folder + "/" + signals.front().file;
    opt.minutes = readperiod(first);
    opt.minutesfrom = "the corpus's first file, " + first + ",";
  }
}

// The signals of a corpus folder: its truth's, the period its corpus.json
// (or first file) gives.
std::vector<check::signal> fromcorpus(const checkargs& a, check::options& opt) {
  if (a.inputs.size() != 1)
    badvalue("DIR", a.inputs.empty() ? "" : a.inputs[1],
             "one corpus folder, or --listing LISTING FILE...");
  const std::string& folder = a.inputs[0];
  std::vector<check::signal> signals;
  try {
    const std::string path = folder + "/truth.csv";
    const std::vector<corpus::truthrow> rows = corpus::readtruth(path);
    // A truth of another period than its files' is of another corpus.
    if (const std::optional<int> period = corpus::truthperiod(rows, path)) {
      const std::string first = folder + "/" + rows.front().file;
      sameperiod(path, period, first, readperiod(first));
    }
    signals = check::fromtruth(rows);
    opt.others = check::otherbands(folder);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  corpusperiod(folder, signals, opt);
  return signals;
}

// The signals of a vesksim run: its listing's, of the files given, at the
// period of the first of them.
std::vector<check::signal> fromlisting(const checkargs& a, check::options& opt) {
  if (a.inputs.empty()) badvalue("FILE", "", "--listing needs the sample files of the run");
  std::ifstream in(a.listing);
  if (!in) throw failure(a.listing + ": cannot open: " + std::strerror(errno));
  std::vector<check::listingrow> rows;
  try {
    rows = check::readlisting(in, a.listing);
  } catch (const check::badinput& e) {
    throw failure(e.what());
  }
  // Each listed file that is among the files given, by its name.
  const int minutes = readperiod(a.inputs[0]);
  opt.minutes = minutes;
  opt.minutesfrom = "the first file, " + a.inputs[0] + ",";
  std::map<std::string, std::string> given;
  for (const std::string& f : a.inputs)
    given[std::string(basename(f))] = f;
  std::vector<check::signal> signals;
  for (check::signal& s : check::fromlisting(rows, minutes)) {
    const auto at = given.find(s.file);
    if (at == given.end()) continue;
    s.file = at->second;
    signals.push_back(std::move(s));
  }
  if (signals.empty() && !rows.empty())
    throw failure(a.listing + ": none of its files is among the files given (named as vesksim " +
                  "names them, for " + std::to_string(minutes) + "-minute periods)");
  return signals;
}

// Every signal checked on the pool, with the progress line; --csv refused
// first when it names one of the inputs (the truth and the sample files it
// names, or the listing and the files given).
std::vector<check::result> checksignals(const checkargs& a, const std::string& folder,
                                        const std::vector<check::signal>& signals,
                                        const check::options& opt) {
  std::set<std::string> files;
  for (const check::signal& s : signals)
    files.insert(s.file);
  std::vector<std::string> inputs = {a.listing};
  if (a.listing.empty()) {
    inputs = corpusinputs(folder);
    for (const std::string& f : files)
      inputs.push_back(folder + "/" + f);
  } else {
    inputs.insert(inputs.end(), a.inputs.begin(), a.inputs.end());
  }
  refuseinput("--csv", a.csv, inputs);
  // A file of a lossy coding said once, before the work (one that cannot be
  // read is said by the check).
  for (const std::string& f : files)
    try {
      warnlossy("vesk check", audio::recording(folder.empty() ? f : folder + "/" + f));
    } catch (const audio::error&) {
    }
  progress bar(static_cast<std::int64_t>(files.size()), "files", "vesk check");
  try {
    return check::checkall(signals, folder, opt,
                           [&](std::int64_t done, std::int64_t) { bar.update(done); });
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
}

// The tally, the --csv rows, and the summary as a table or JSON.
void writeoutputs(const checkargs& a, double bin, const std::vector<check::signal>& signals,
                  const std::vector<check::result>& results, const check::options& opt) {
  score::tally t(bin);
  std::string csv = "file,signal,msgsent,decoded,result,cycles_per_bit,snr_db,measured_snr_db\n";
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const check::signal& s = signals[i];
    const check::result& r = results[i];
    t.signal(s.snr_db, r.what == check::outcome::ok, r.measured_snr_db);
    if (r.what == check::outcome::wrong) t.falsedecode(s.snr_db);
    if (!a.csv.empty())
      csv += corpus::csvfield(s.file) + "," + std::to_string(s.signal) + "," +
             corpus::csvfield(s.msgsent) + "," + corpus::csvfield(r.decoded.trimmed()) + "," +
             std::string(check::outcomename(r.what)) + "," + std::to_string(r.cycles_per_bit) +
             "," + shortest(s.snr_db) + "," + shortest(std::round(r.measured_snr_db * 100) / 100) +
             "\n";
  }
  const score::summary sum = t.finish();
  if (!a.csv.empty()) writeoutput(a.csv, csv);
  if (a.json) {
    std::fputs(score::json(sum).c_str(), stdout);
    return;
  }
  std::printf("vesk check: %zu signals, maxcyc %d; false counts wrong decodes\n", signals.size(),
              opt.maxcyc);
  std::fputs(score::table(sum, true).c_str(), stdout);
}

void check(const checkargs& a) {
  check::options opt;
  opt.maxcyc = countoption("--maxcyc", a.maxcyc, 1, 1000000);
  opt.threads = threadoption(a.threads);
  opt.channel = inputchanneloption(a.channel);
  const double bin = binoption(a.bin);
  if (!a.scale.empty()) opt.scale = positiveoption("--scale", a.scale);

  const std::vector<check::signal> signals =
      a.listing.empty() ? fromcorpus(a, opt) : fromlisting(a, opt);
  const std::string folder = a.listing.empty() ? a.inputs[0] : "";
  const std::vector<check::result> results = checksignals(a, folder, signals, opt);
  writeoutputs(a, bin, signals, results, opt);
}

}  // namespace

void addcheck(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "check", "Decode every signal of a corpus at its true start, frequency and drift");
  auto a = std::make_shared<checkargs>();
  cmd->add_option("inputs", a->inputs,
                  "The corpus folder (with truth.csv), or with --listing the "
                  "sample files of a vesksim run")
      ->type_name("DIR|FILE...");
  cmd->add_option("--listing", a->listing, "vesksim's listing of the run (its standard output)")
      ->type_name("LISTING");
  cmd->add_option("--csv", a->csv, "Write a row per signal to FILE")->type_name("FILE");
  cmd->add_flag("--json", a->json, "Print the summary as one JSON object");
  cmd->add_option("--maxcyc", a->maxcyc, "Decoder's cycle limit per bit [1000]")->type_name("N");
  cmd->add_option("--bin", a->bin, "Width of the SNR points, dB [1]")->type_name("DB");
  cmd->add_option("--threads", a->threads, "Files checked at once [every core]")->type_name("N");
  cmd->add_option("--input-channel", a->channel,
                  "The channel of a stereo file read: 1 (left), 2 (right) or mix [1]")
      ->type_name("1|2|mix");
  cmd->add_option("--scale", a->scale, "Soft-value scale per unit of log-likelihood [12]")
      ->type_name("X");
  cmd->callback([a] { check(*a); });
}

}  // namespace vesk::cli
