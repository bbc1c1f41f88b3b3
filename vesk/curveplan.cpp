// vesk curve --plan: the sweep written as independent jobs for a cluster's
// scheduler or GNU parallel, and the plan read back by the jobs and by
// --collect.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/printable.h"
#include "runner/runner.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Writes a sweep to disk as a folder of independent jobs and reads it back. writeplan checks the
// options, makes one folder with a shard.json per job, and finishes with jobs.txt, slurm.sh and
// plan.json. readplan parses plan.json into a curveplan whose jobs carry just line and shard;
// plansetup must then run to rebuild the setup from the stored options and fill in the channel and
// receiver indexes. Both sides rely on one job order, with the channel outermost and the shard
// innermost, so a change to the loops in writeplan needs the same change in plansetup.
constexpr const char* planprogram = "vesk curve --plan";

// Most jobs in one plan, and most shards of a channel's corpus.
constexpr std::int64_t mostjobs = 1000000;
// Both limits are applied again by readplan, so a plan.json edited past them is refused. The limit
// on jobs also keeps a line number well within an int.
constexpr std::int64_t maxshards = 100000;

// Refuses vesk make's `option` among the forwarded options: --plan makes
// its own shards and corpora.
void refuseforwarded(const std::vector<std::string>& forwarded, const std::string& option,
                     bool flag, const std::string& why) {
  // Both spellings of an option with a value are caught: "--shard" followed by "2/8", and
  // "--shard=2/8", where the text after the equals sign is reported. An option that ends the list
  // is reported with an empty value.
  for (std::size_t i = 0; i < forwarded.size(); ++i) {
    const std::string& f = forwarded[i];
    if (f == option && flag) throw usageerror(option + ": " + why);
    if (f == option) badvalue(option, i + 1 < forwarded.size() ? forwarded[i + 1] : "", why);
    if (f.rfind(option + "=", 0) == 0) badvalue(option, f.substr(option.size() + 1), why);
  }
}

// Whether `text` holds a control character, which would part a line of
// jobs.txt or of slurm.sh.
bool hascontrol(const std::string& text) {
  // The cast matters where char is signed: a byte of a UTF-8 name from 0x80 up would be negative
  // there and count as a control character.
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The plan's folder: new, or an empty folder; its absolute name.
fs::path planfolder(const std::string& dir) {
  if (dir.empty()) badvalue("--plan", dir, "an empty name; give a new or empty folder");
  std::error_code ec;
  const fs::path abs = fs::absolute(dir, ec).lexically_normal();
  if (ec) badvalue("--plan", dir, "cannot be made absolute: " + ec.message());
  if (hascontrol(abs.string()))
    badvalue("--plan", dir, "holds a control character, which a line of jobs.txt cannot hold");
  // symlink_status does not follow a link, so a dangling link counts as something present and is
  // then refused as not a folder. A name with nothing behind it passes, and writeplan makes the
  // folder later.
  if (fs::exists(fs::symlink_status(abs, ec))) {
    if (!fs::is_directory(abs, ec))
      badvalue("--plan", dir, "is not a folder (a file of that name is there)");
    if (!fs::is_empty(abs, ec))
      badvalue("--plan", dir, "holds files already; give a new or empty folder");
  }
  return abs;
}

// This program's own file, for the jobs to run.
std::string thisprogram() {
  std::error_code ec;
  // On Linux this link leads to the running executable, so the jobs get its full path and depend
  // neither on PATH nor on the name typed.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw failure("cannot tell where this vesk is (/proc/self/exe): " + ec.message());
  if (hascontrol(self.string()))
    throw failure("this vesk's file name " + self.string() +
                  " holds a control character, which a line of jobs.txt cannot hold");
  return self.string();
}

// The array runs from 1 to `jobs` because sed counts lines from 1: task 3 prints the third line of
// jobs.txt. That line is handed to a new shell, which undoes the quoting writeplan gave it, and
// exec makes the job's exit status the task's own. Run outside an array, the script stops at the
// task variable with a message.
std::string slurmscript(const fs::path& dir, std::size_t jobs, const std::string& threads) {
  return "#!/bin/sh\n"
         "# vesk curve's jobs as a Slurm job array: task L runs line L of jobs.txt.\n"
         "# Submit it with sbatch; vesk curve --collect puts the results together.\n"
         "#SBATCH --job-name=vesk-curve\n"
         "#SBATCH --array=1-" +
         std::to_string(jobs) +
         "\n"
         "#SBATCH --cpus-per-task=" +
         threads +
         "\n"
         "jobs=" +
         runner::shellquote((dir / "jobs.txt").string()) +
         "\n"
         "task=${SLURM_ARRAY_TASK_ID:?run as a Slurm job array, one task a line of jobs.txt}\n"
         "line=$(sed -n \"${task}p\" \"$jobs\")\n"
         "if [ -z \"$line\" ]; then\n"
         "  echo \"slurm.sh: $jobs has no line $task\" >&2\n"
         "  exit 1\n"
         "fi\n"
         "exec /bin/sh -c \"$line\"\n";
}

json stringsof(const std::vector<std::string>& v) {
  // Started as an array because a default json is null; an empty list is thus written as [].
  json j = json::array();
  for (const std::string& s : v)
    j.push_back(s);
  return j;
}

// An element that is not a string throws a json exception, which readplan turns into its failure
// naming the file.
std::vector<std::string> stringsfrom(const json& j) {
  std::vector<std::string> v;
  for (const json& s : j)
    v.push_back(s.get<std::string>());
  return v;
}

// A whole number of the plan from `lo` to `hi`; anything else is a plan
// edited by hand.
std::int64_t wholenumber(const json& j, std::int64_t lo, std::int64_t hi, const std::string& path,
                         const std::string& what) {
  const std::optional<std::int64_t> n = wholein(j, lo, hi);
  if (!n)
    throw failure(path + ": not a plan of vesk curve --plan (" + what + " " + j.dump() +
                  " is not a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi) + ")");
  return *n;
}

}  // namespace

std::optional<std::int64_t> wholein(const json& j, std::int64_t lo, std::int64_t hi) {
  // A fraction, or a number past any integer's range, which no cast may take.
  if (!j.is_number_integer()) return std::nullopt;
  // This must come before the signed read: 18446744073709551615 is held as unsigned and would come
  // out of get<std::int64_t>() as -1. The cast of hi is why hi may not be negative.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
    return std::nullopt;
  const auto n = j.get<std::int64_t>();
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// The options and the folder are checked before anything is created, so a refusal there leaves the
// disk as it was. From the guard on, an exception removes what was made. The copy `a`, with its
// default for threads filled in, is what the corpora, plan.json and slurm.sh take the thread count
// from, so they agree.
void writeplan(const curveargs& given, const std::vector<std::string>& forwarded,
               const std::string& dir, const std::string& shards) {
  const std::string ownshards = "is made by --plan itself (--shards N)";
  refuseforwarded(forwarded, "--shard", false, ownshards);
  for (const char* flag : {"--resume", "--verify", "--force"})
    refuseforwarded(forwarded, flag, true,
                    "cannot be given to vesk curve --plan, whose jobs make their own corpora");
  // A job runs on one core unless --threads says more; Slurm is asked for as many.
  curveargs a = given;
  if (a.threads.empty()) a.threads = "1";
  const curvesetup s = readcurve(a, forwarded);
  const std::int64_t nshards = countoption("--shards", shards, 1, maxshards);
  // readcurve puts in a default channel and a default receiver when none is given, so neither
  // factor is 0. Three channels, two receivers and four shards make 24 jobs.
  const std::int64_t njobs =
      static_cast<std::int64_t>(s.channels.size() * s.receivers.size()) * nshards;
  if (njobs > mostjobs)
    badvalue("--shards", shards,
             "makes " + std::to_string(njobs) + " jobs with the channels and receivers given; " +
                 std::to_string(mostjobs) + " at most can be planned");
  const fs::path out = planfolder(dir);
  const std::string program = thisprogram();
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) throw failure("cannot tell the working folder: " + ec.message());

  // Each channel's corpus as vesk make reads it, so that a bad option is
  // refused now and not by every job.
  std::vector<corpus::options> corpora;
  for (const std::string& channel : s.channels) {
    std::vector<std::string> args = {"--out", out.string(), "--threads", a.threads};
    const std::vector<std::string> more = channelargs(s, channel);
    args.insert(args.end(), more.begin(), more.end());
    // One entry per channel, in the order of s.channels, since the job loop below looks the
    // options up as corpora[c].
    corpora.push_back(makeoptions(args));
    const corpus::options& o = corpora.back();
    if (o.shardn != 1)
      throw usageerror("--replay: the corpus it records is shard " + std::to_string(o.shardk) +
                       "/" + std::to_string(o.shardn) + " of one; --plan makes its own shards " +
                       "of the whole corpus (--shards N)");
  }

  // What is made here is removed again when the plan cannot be completed:
  // the plan's folder, and the folders made to hold it.
  const bool made = !fs::exists(out, ec);
  // Climbs to the highest folder that does not exist yet. For /x/a/b/plan with just /x present,
  // top ends as /x/a, and the guard may later remove /x/a/b and /x/a but not /x.
  fs::path top = out;
  while (made && top.has_relative_path() && !fs::exists(top.parent_path(), ec))
    top = top.parent_path();
  // Its destructor runs on every exception thrown below, a stop by signal included. The error_code
  // overloads keep a failed removal from throwing while another exception is under way.
  struct unmade {
    fs::path out, top;
    bool made, done = false;
    ~unmade() {
      if (done) return;
      std::error_code ec;
      if (made) {
        fs::remove_all(out, ec);
        // The folders made to hold it, while they are empty.
        for (fs::path p = out; p != top && fs::remove(p.parent_path(), ec);)
          p = p.parent_path();
        return;
      }
      // The user's own empty folder stays; just what was written into it goes.
      fs::remove_all(out / "jobs", ec);
      for (const char* name : {"jobs.txt", "slurm.sh"})
        fs::remove(out / name, ec);
    }
  } guard{out, top, made};
  // An ending signal stops the writing between two jobs, and the plan is
  // unmade as for any failure.
  signals::installstop();
  fs::create_directories(out / "jobs", ec);
  if (ec) throw failure("cannot make the folder " + (out / "jobs").string() + ": " + ec.message());
  json plan;
  plan["program"] = planprogram;
  plan["version"] = std::string(version());
  plan["folder"] = here.string();
  // The options are stored as the text given, not as parsed values, so that readplan can hand the
  // same strings back to readcurve and have them checked by the same rules.
  plan["options"] = {{"channels", stringsof(a.channels)},
                     {"receivers", stringsof(a.receivers)},
                     {"decodes_pattern", a.pattern},
                     {"timeout", a.timeout},
                     {"jobs", a.jobs},
                     {"maxcyc", a.maxcyc},
                     {"threads", a.threads},
                     {"bin", a.bin},
                     {"make", stringsof(forwarded)},
                     {"shards", nshards}};
  json jobs = json::array();
  std::string lines;
  int line = 0;
  // plansetup works out each job's channel and receiver from its position, so this nesting is part
  // of the plan's format.
  for (std::size_t c = 0; c < s.channels.size(); ++c)
    for (std::size_t r = 0; r < s.receivers.size(); ++r)
      for (std::int64_t k = 1; k <= nshards; ++k) {
        if (const int sig = signals::stoprequested(); sig != 0) throw interrupted{sig};
        ++line;
        const fs::path jobdir = out / "jobs" / std::to_string(line);
        fs::create_directory(jobdir, ec);
        if (ec) throw failure("cannot make the folder " + jobdir.string() + ": " + ec.message());
        // A copy, so that the shards of a channel differ in shardk and nothing else; corpora[c]
        // stays as read for the next receiver.
        corpus::options o = corpora[c];
        o.shardk = k;
        o.shardn = nshards;
        writeoutput((jobdir / "shard.json").string(), corpus::corpusjson(o, version(), 0, 0));
        jobs.push_back({{"line", line},
                        {"channel", s.channels[c]},
                        {"receiver", s.receivers[r].name},
                        {"shard", k}});
        // Both names are quoted, as the line is read by a shell and a folder may have spaces or
        // quotes in its name.
        lines += runner::shellquote(program) + " curve --run-job " +
                 runner::shellquote(jobdir.string()) + "\n";
      }
  // Catches a signal that came during the last job, which the test at the head of the loop would
  // miss.
  if (const int sig = signals::stoprequested(); sig != 0) throw interrupted{sig};
  plan["jobs"] = std::move(jobs);
  writeoutput((out / "jobs.txt").string(), lines);
  writeoutput((out / "slurm.sh").string(),
              slurmscript(out, static_cast<std::size_t>(line), a.threads));
  // plan.json last: a folder with it holds a whole plan.
  writeoutput((out / "plan.json").string(), plan.dump(2) + "\n");
  // Set after the last write, so a failure in writing any of the three files still unmakes the
  // plan.
  guard.done = true;
  std::fprintf(stderr,
               "vesk curve: %d job%s in %s (run each line of jobs.txt, e.g. by sbatch slurm.sh "
               "or parallel < jobs.txt, then vesk curve --collect)\n",
               line, line == 1 ? "" : "s", printable(out.string()).c_str());
}

curveplan readplan(const std::string& dir) {
  curveplan p;
  std::error_code ec;
  p.dir = fs::absolute(dir, ec).lexically_normal().string();
  if (ec) badvalue("--collect", dir, "cannot be made absolute: " + ec.message());
  const std::string path = (fs::path(p.dir) / "plan.json").string();
  if (!fs::exists(path, ec))
    throw failure(dir + " holds no plan of vesk curve --plan (it has no plan.json)");
  const std::string text = readwhole(path);
  // at() and get() throw on a missing key or a wrong type, so one catch covers a damaged plan
  // without a test for each field.
  try {
    const json j = json::parse(text);
    if (j.at("program") != planprogram) throw failure(path + ": not a plan of vesk curve --plan");
    p.version = j.at("version").get<std::string>();
    p.folder = j.at("folder").get<std::string>();
    const json& o = j.at("options");
    p.args.channels = stringsfrom(o.at("channels"));
    p.args.receivers = stringsfrom(o.at("receivers"));
    p.args.pattern = o.at("decodes_pattern").get<std::string>();
    p.args.timeout = o.at("timeout").get<std::string>();
    p.args.jobs = o.at("jobs").get<std::string>();
    p.args.maxcyc = o.at("maxcyc").get<std::string>();
    p.args.threads = o.at("threads").get<std::string>();
    p.args.bin = o.at("bin").get<std::string>();
    p.forwarded = stringsfrom(o.at("make"));
    p.shards = wholenumber(o.at("shards"), 1, maxshards, path, "its shards");
    // The names go to jobnames and the numbers to jobs, under the same index. The channel and
    // receiver indexes stay 0 until plansetup sets them.
    for (const json& job : j.at("jobs")) {
      planjob pj;
      pj.line = static_cast<int>(wholenumber(job.at("line"), 1, mostjobs, path, "a job's line"));
      pj.shard = wholenumber(job.at("shard"), 1, maxshards, path, "a job's shard");
      p.jobnames.push_back(
          {job.at("channel").get<std::string>(), job.at("receiver").get<std::string>()});
      p.jobs.push_back(pj);
    }
  } catch (const json::exception& e) {
    throw failure(path + ": not a plan of vesk curve --plan (" + e.what() + ")");
  }
  return p;
}

curvesetup plansetup(curveplan& p) {
  curvesetup s = readcurve(p.args, p.forwarded);
  const std::string path = (fs::path(p.dir) / "plan.json").string();
  // At least 1, as readplan checks, so the divisions below are sound.
  const std::size_t nshards = static_cast<std::size_t>(p.shards);
  if (p.jobs.size() != s.channels.size() * s.receivers.size() * nshards)
    throw failure(path + ": its jobs are not one for each channel, receiver and shard");
  // The jobs in the order planned: channel, then receiver, then shard.
  for (std::size_t i = 0; i < p.jobs.size(); ++i) {
    planjob& j = p.jobs[i];
    j.receiver = i / nshards % s.receivers.size();
    j.channel = i / nshards / s.receivers.size();
    if (j.line != static_cast<int>(i + 1) ||
        j.shard != static_cast<std::int64_t>(i % nshards) + 1 ||
        p.jobnames[i].first != s.channels[j.channel] ||
        p.jobnames[i].second != s.receivers[j.receiver].name)
      throw failure(path + ": job " + std::to_string(i + 1) + " is not where the plan puts it");
  }
  return s;
}

// For a plan read back, plansetup must have run first, or the indexes would name the first channel
// and receiver. The default channel has an empty name and is left out of the words.
std::string jobname(const curveplan& p, const curvesetup& s, const planjob& j) {
  const std::string& channel = s.channels[j.channel];
  return "job " + std::to_string(j.line) + " (" +
         (channel.empty() ? std::string() : "channel " + channel + ", ") + "receiver " +
         s.receivers[j.receiver].name + ", shard " + std::to_string(j.shard) + " of " +
         std::to_string(p.shards) + ")";
}

}  // namespace vesk::cli
