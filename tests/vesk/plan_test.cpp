// vesk curve --plan and --collect: a sweep run as independent jobs, by the
// shell, GNU parallel and a Slurm of one node started for the test, gives
// what the one-machine curve gives, byte for byte; jobs that failed or did
// not run are named; plans that cannot be made are refused.
#include <gtest/gtest.h>

#include "../runprogram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
const std::string vesk = VESK_PROGRAM;

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A sweep with misses, two signals in some files and a measured SNR to
// average, small enough to make in a second, on one thread (but where the
// threads are the point).
const std::vector<std::string> corpusopts = {
    "--minutes", "1", "--snr", "-27:-21:3", "--files", "1", "--signals", "1:3", "--seed", "11"};
const std::vector<std::string> sweep = with(corpusopts, {"--threads", "1"});

// The program on PATH, or empty.
std::string onpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((fs::path(d) / name).c_str(), X_OK) == 0)
      return (fs::path(d) / name).string();
  return "";
}

// Text without the lines of an own receiver's time, which no two runs share.
std::string untimed(const std::string& text) {
  return std::regex_replace(text, std::regex("[^\n]* took [0-9.]+ s for [^\n]*\n"), "");
}

// What vesk curve writes: its standard output with --json and without, its
// CSV and its picture.
struct written {
  std::string json, text, csv, png;
};

written onemachine(const workdir& w, const std::vector<std::string>& opts,
                   const std::vector<std::pair<std::string, std::string>>& env) {
  written r;
  const ran j = w.run(vesk, with(with({"curve"}, opts), {"--json"}), env);
  EXPECT_EQ(j.status, 0) << j.err;
  r.json = j.out;
  const ran t =
      w.run(vesk, with(with({"curve"}, opts), {"--csv", "one.csv", "--png", "one.png"}), env);
  EXPECT_EQ(t.status, 0) << t.err;
  r.text = untimed(t.out);
  r.csv = readall(w / "one.csv");
  r.png = readall(w / "one.png");
  return r;
}

written collected(const workdir& w, const std::string& plan) {
  written r;
  const ran j = w.run(vesk, {"curve", "--collect", plan, "--json"});
  EXPECT_EQ(j.status, 0) << j.err;
  r.json = j.out;
  const ran t = w.run(vesk, {"curve", "--collect", plan, "--csv", "col.csv", "--png", "col.png"});
  EXPECT_EQ(t.status, 0) << t.err;
  r.text = untimed(t.out);
  r.csv = readall(w / "col.csv");
  r.png = readall(w / "col.png");
  return r;
}

void expectsame(const written& one, const written& col) {
  ASSERT_FALSE(one.json.empty());
  EXPECT_EQ(col.json, one.json);
  EXPECT_EQ(col.text, one.text);
  EXPECT_EQ(col.csv, one.csv);
  EXPECT_TRUE(col.png == one.png) << "the pictures differ";
}

// The example receiver of one's own, copied beside the plan and named by a
// path from there, so that a job finds it only where the plan was made.
std::vector<std::string> ownreceiver(const workdir& w) {
  fs::copy_file(fs::path(VESKSIM_SOURCE_DIR) / "examples/myreceiver", w / "myreceiver");
  return {"--receiver", "mine=./myreceiver --threads 1 {file}", "--decodes-pattern",
          R"((?<file>\S+) (?<freq_hz>\S+) (?<dt_s>\S+) ~ (?<message>.*))"};
}

// Two channels, vesk's receivers and one of the user's own, in two shards, through GNU parallel:
// the plan's folder has a name a shell would misread unquoted.
TEST(Plan, JobsByParallelGiveTheOneMachineCurve) {
  workdir w;
  const std::vector<std::pair<std::string, std::string>> env = {{"VESK", vesk}};
  const std::vector<std::string> opts =
      with(with({"--channel", "awgn", "--channel", "moderate", "--receiver", "check,decode"},
                ownreceiver(w)),
           sweep);
  const written one = onemachine(w, opts, env);
  const std::string plan = "it's a $(plan) `x`";
  const ran p = w.run(vesk, with(with({"curve"}, opts), {"--plan", plan, "--shards", "2"}));
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string jobs = readall(w / plan / "jobs.txt");
  ASSERT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 2 * 3 * 2) << jobs;

  // From another folder, as a scheduler would start them; by the shell
  // where GNU parallel is missing, and then skipped.
  fs::create_directory(w / "elsewhere");
  const bool parallel = !onpath("parallel").empty();
  const ran jobsran = runin(
      w / "elsewhere", "/bin/sh",
      {"-c", parallel ? "parallel -j 4 < \"$0\"" : "sh \"$0\"", (w / plan / "jobs.txt").string()},
      [] { setenv("VESK", VESK_PROGRAM, 1); });
  ASSERT_EQ(jobsran.status, 0) << jobsran.err;
  expectsame(one, collected(w, plan));
  if (!parallel)
    GTEST_SKIP() << "GNU parallel is not installed (tools/install-deps ci): the jobs ran by sh";
}

// A job that failed and one that has not run: each named with its channel,
// receiver and shard, status 1, nothing written; run again, they complete
// the curve.
TEST(Plan, CollectNamesEveryJobWithoutAResult) {
  workdir w;
  // Fails on the shard holding the second file.
  const std::vector<std::string> opts =
      with({"--receiver", "check", "--receiver",
            "rx=if [ -e {dir}/000000_0001.wav ] && [ ! -e go ]; then echo 'no sound card' >&2; "
            "exit 3; fi; echo file,message > {out}"},
           sweep);
  ASSERT_EQ(w.run(vesk, with(with({"curve"}, opts), {"--plan", "p", "--shards", "2"})).status, 0);
  for (const int line : {1, 2, 3, 4})
    if (line != 2) w.run("/bin/sh", {"-c", "sed -n " + std::to_string(line) + "p p/jobs.txt | sh"});
  EXPECT_TRUE(fs::exists(w / "p/jobs/4/failed.txt"));
  const ran c = w.run(vesk, {"curve", "--collect", "p", "--csv", "c.csv"});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_NE(c.err.find("vesk curve: job 2 (receiver check, shard 2 of 2) has no result (not run "
                       "yet, still running, or ended without one)\n"),
            std::string::npos)
      << c.err;
  EXPECT_NE(c.err.find("vesk curve: job 4 (receiver rx, shard 2 of 2) failed: receiver rx exited "
                       "with status 3 on the corpus"),
            std::string::npos)
      << c.err;
  EXPECT_NE(c.err.find("2 of 4 jobs of the plan in " + w.path("p") + " have no result"),
            std::string::npos)
      << c.err;
  EXPECT_FALSE(fs::exists(w / "c.csv"));

  // Run again (the receiver now works), the failure is gone and the curve complete.
  w.write("go", "");
  for (const int line : {2, 4})
    ASSERT_EQ(
        w.run("/bin/sh", {"-c", "sed -n " + std::to_string(line) + "p p/jobs.txt | sh"}).status, 0);
  EXPECT_FALSE(fs::exists(w / "p/jobs/4/failed.txt"));
  const ran again = w.run(vesk, {"curve", "--collect", "p", "--json"});
  EXPECT_EQ(again.status, 0) << again.err;
  const ran one = w.run(vesk, with(with({"curve"}, opts), {"--json"}));
  EXPECT_EQ(again.out, one.out);
}

// Plans that cannot be made, collections of what is not a plan, and results
// that are not the job's: refused with the option or file and the reason,
// nothing written.
TEST(Plan, RefusesWhatItCannotPlanOrCollect) {
  workdir w;
  fs::create_directory(w / "full");
  w.write("full/mine.txt", "mine");
  w.write("afile", "mine");
  fs::create_directory(w / "empty");
  fs::create_directory(w / "other");
  w.write("other/plan.json", R"({"program": "another", "jobs": []})");
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<refusal> refusals = {
      {{"--plan", "full"}, 2, "--plan full: holds files already; give a new or empty folder"},
      {{"--plan", "afile"}, 2, "--plan afile: is not a folder"},
      {{"--plan", "new", "--png", "c.png"},
       2,
       "--png c.png: cannot be given with --plan, which plans the jobs: give it to --collect"},
      {{"--plan", "new", "--keep", "k"}, 2, "--keep k: cannot be given with --plan"},
      {{"--plan", "new", "--shard", "1/2"}, 2, "--shard 1/2: is made by --plan itself"},
      {{"--plan", "new", "--resume"}, 2, "--resume: cannot be given to vesk curve --plan"},
      {{"--plan", "new", "--shards", "0"}, 2, "--shards 0:"},
      {{"--plan", "new", "--snr", "x"}, 2, "--snr x:"},
      {{"--plan", "new\nline"}, 2, "holds a control character"},
      {{"--shards", "2"}, 2, "--shards 2: goes only with --plan DIR"},
      {{"--collect", "empty"}, 1, "holds no plan of vesk curve --plan"},
      {{"--collect", "other"}, 1, "other/plan.json: not a plan of vesk curve --plan"},
      {{"--plan", "other"}, 2, "--plan other: holds files already"},
      {{"--collect", "empty", "--channel", "poor"},
       2,
       "--channel poor: cannot be given with --collect, which takes them from the plan"},
      {{"--collect", "empty", "--files", "3"}, 2, "vesk make's options belong to the plan"},
      {{"--run-job", "empty"}, 2, "is not a job's folder of a plan (DIR/jobs/LINE)"},
  };
  for (const refusal& r : refusals) {
    const std::vector<std::string> before = w.names();
    const ran got = w.run(vesk, with({"curve"}, r.args));
    EXPECT_EQ(got.status, r.status) << r.args[0] << " " << r.args[1] << ": " << got.err;
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_EQ(w.names(), before) << got.err;
    EXPECT_EQ(readall(w / "full/mine.txt"), "mine");
  }

  // A result of another job put in place, and one of another version.
  ASSERT_EQ(w.run(vesk, with({"curve", "--plan", "p", "--shards", "2"}, sweep)).status, 0);
  ASSERT_EQ(w.run("/bin/sh", {"p/jobs.txt"}).status, 0);
  fs::copy_file(w / "p/jobs/1/result.json", w / "p/jobs/2/result.json",
                fs::copy_options::overwrite_existing);
  std::string other = readall(w / "p/jobs/1/result.json");
  other.replace(other.find("\"version\":\""), 11, "\"version\":\"9");
  w.write("p/jobs/1/result.json", other);
  const ran c = w.run(vesk, {"curve", "--collect", "p"});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("job 1 (receiver check, shard 1 of 2) was run by vesk 9"), std::string::npos)
      << c.err;
  EXPECT_NE(c.err.find("job 2 (receiver check, shard 2 of 2) holds the result of another job"),
            std::string::npos)
      << c.err;
}

// A plan.json or a result.json edited by hand: a count of shards, a job's
// line or shard, or a result's count or file number that is no whole number
// in its range, or a channel recorded that is none of vesk's, is refused
// (once --collect hung on "shards": 0, numbers were cast as they stood, past
// any integer's range too, and the channel's name went into the CSV and the
// JSON as it stood). A result so edited makes its job one without a result.
TEST(Plan, AHandEditedPlanOrResultIsRefused) {
  workdir w;
  ASSERT_EQ(w.run(vesk, with({"curve", "--plan", "p"}, sweep)).status, 0);
  ASSERT_EQ(w.run("/bin/sh", {"p/jobs.txt"}).status, 0);
  const std::string result = readall(w / "p/jobs/1/result.json");
  const std::vector<std::pair<std::string, std::string>> resultedits = {
      {"\"minutes\":1", "\"minutes\":1e300"},
      {"\"minutes\":1", "\"minutes\":0"},
      {"\"files\":3", "\"files\":-1"},
      {"\"files\":3", "\"files\":3.5"},
      {"\"signals\":[[1,", "\"signals\":[[1e300,"},
      {"\"signals\":[[1,", "\"signals\":[[0,"},
      {"-27.0,1,", "-27.0,2,"},
      {"-27.0,1,", "-27.0,1e300,"},
      {"\"unknown_files\":0", "\"unknown_files\":-1"},
      {"\"signals_per_file\":[1,", "\"signals_per_file\":[-1,"},
      {"\"recorded_channel\":\"awgn\"", "\"recorded_channel\":\"a,b\\\"\\n\""},
  };
  for (const auto& [from, to] : resultedits) {
    std::string edited = result;
    ASSERT_NE(edited.find(from), std::string::npos) << from;
    edited.replace(edited.find(from), from.size(), to);
    w.write("p/jobs/1/result.json", edited);
    const ran got = w.run(vesk, {"curve", "--collect", "p"});
    EXPECT_EQ(got.status, 1) << to << ": " << got.err;
    EXPECT_NE(got.err.find("job 1 (receiver check, shard 1 of 1) has a result.json that vesk did "
                           "not write as it is"),
              std::string::npos)
        << to << ": " << got.err;
  }
  w.write("p/jobs/1/result.json", result);

  const std::string plan = readall(w / "p/plan.json");
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"\"shards\": 1", "\"shards\": 0"},     {"\"shards\": 1", "\"shards\": -1"},
      {"\"shards\": 1", "\"shards\": 1e300"}, {"\"shards\": 1", "\"shards\": 1.5"},
      {"\"line\": 1", "\"line\": 1e300"},     {"\"shard\": 1", "\"shard\": 1.0"},
  };
  for (const auto& [from, to] : edits) {
    std::string edited = plan;
    ASSERT_NE(edited.find(from), std::string::npos) << from;
    edited.replace(edited.find(from), from.size(), to);
    w.write("p/plan.json", edited);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"curve", "--collect", "p"},
          std::vector<std::string>{"curve", "--run-job", "p/jobs/1"}}) {
      const ran got = w.run("/usr/bin/timeout", with({"20", vesk}, args));
      EXPECT_EQ(got.status, 1) << to << ": " << got.err;
      EXPECT_NE(got.err.find("p/plan.json: not a plan of vesk curve --plan"), std::string::npos)
          << to << ": " << got.err;
    }
  }
}

// An ending signal while a plan of many jobs is being written ends the run
// by it and leaves nothing of the plan: a new folder is gone (with the
// folders made for it), an empty one given is empty again.
TEST(Plan, ASignalWhileWritingThePlanLeavesNothing) {
  workdir w;
  fs::create_directory(w / "empty");
  for (const std::string dir : {"new", "empty", "deep/er/new"}) {
    const auto stop = [&](pid_t pid) {
      waitfor(pid, [&] { return fs::exists(w / dir / "jobs/2/shard.json"); });
      kill(pid, SIGTERM);
    };
    const ran got =
        runin(w.dir(), vesk, with({"curve", "--plan", dir, "--shards", "100000"}, sweep), {}, stop);
    EXPECT_EQ(got.status, 128 + SIGTERM) << dir << ": " << got.err;
    if (dir == "empty")
      EXPECT_TRUE(fs::is_empty(w / dir));
    else
      EXPECT_FALSE(fs::exists(w / fs::path(dir).begin()->string())) << dir;
  }
}

// --collect's outputs never replace the plan's own files, which it reads
// (once --csv p/plan.json wrote the table over the plan).
TEST(Plan, CollectNeverWritesOverThePlan) {
  workdir w;
  ASSERT_EQ(w.run(vesk, with({"curve", "--plan", "p", "--shards", "2"}, sweep)).status, 0);
  ASSERT_EQ(w.run("/bin/sh", {"p/jobs.txt"}).status, 0);
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"--csv", "p/plan.json"},
      {"--png", "p/jobs/2/result.json"},
      {"--csv", "p/jobs.txt"},
      {"--png", "p/slurm.sh"},
      {"--csv", "p/jobs/1/shard.json"}};
  for (const auto& [option, file] : outputs) {
    const std::string before = readall(w / file);
    const ran got = w.run(vesk, {"curve", "--collect", "p", option, file});
    EXPECT_EQ(got.status, 2) << file << ": " << got.err;
    EXPECT_NE(got.err.find(option + " " + file + ": "), std::string::npos) << got.err;
    EXPECT_EQ(readall(w / file), before) << file;
  }
  EXPECT_EQ(w.run(vesk, {"curve", "--collect", "p", "--csv", "p/curve.csv"}).status, 0);
}

// A job whose shard.json is gone or damaged fails (status 1) naming that
// file, not an option --replay that no one gave, and says so in failed.txt.
TEST(Plan, AJobWithoutItsShardFailsNamingTheFile) {
  workdir w;
  ASSERT_EQ(w.run(vesk, with({"curve", "--plan", "p"}, sweep)).status, 0);
  for (const auto& [damage, says] : std::vector<std::pair<std::string, std::string>>{
           {"", "p/jobs/1/shard.json: cannot open"}, {"{", "p/jobs/1/shard.json: not JSON"}}) {
    if (damage.empty())
      fs::remove(w / "p/jobs/1/shard.json");
    else
      w.write("p/jobs/1/shard.json", damage);
    const ran got = w.run(vesk, {"curve", "--run-job", "p/jobs/1"});
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find(says), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("--replay"), std::string::npos) << got.err;
    EXPECT_NE(readall(w / "p/jobs/1/failed.txt").find(says), std::string::npos);
  }
}

// ---- A Slurm of one node --------------------------------------------------------

// A port on the loopback address that is free now.
int freeport() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// munged, slurmctld and slurmd started for one test in a folder of their own,
// each in the foreground as a child of the test; stopped by their process
// ids, and the folder removed, at the end. why() says what kept them from
// starting.
class minislurm {
 public:
  explicit minislurm(const fs::path& dir) : dir_(dir) {
    if (getuid() != 0) {
      why_ = "the Slurm daemons of the test run as root, and this is not root";
      return;
    }
    for (const char* prog : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo"})
      if (onpath(prog).empty() && !fs::exists(fs::path("/usr/sbin") / prog)) {
        why_ = std::string(prog) + " is not installed (tools/install-deps ci: slurm-wlm, munge)";
        return;
      }
    const passwd* munge = getpwnam("munge");
    if (munge == nullptr) {
      why_ = "there is no user munge for munged to run as";
      return;
    }
    // munged, as the user munge, reaches its folder through the test's.
    fs::create_directories(dir_);
    for (const fs::path& p : {dir_.parent_path(), dir_})
      fs::permissions(p, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    const fs::path m = dir_ / "munge";
    fs::create_directories(m);
    fs::create_directories(dir_ / "state");
    fs::create_directories(dir_ / "spool");
    {
      // A key of the test's own.
      std::string key(1024, '\0');
      std::ifstream("/dev/urandom", std::ios::binary).read(key.data(), 1024);
      std::ofstream(m / "key", std::ios::binary) << key;
    }
    if (chown(m.c_str(), munge->pw_uid, munge->pw_gid) != 0 ||
        chown((m / "key").c_str(), munge->pw_uid, munge->pw_gid) != 0) {
      why_ = "cannot give the munge folder to the user munge";
      return;
    }
    fs::permissions(m, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(m / "key", fs::perms::owner_read);
    const std::string sock = (m / "socket").string();
    start("munged",
          {"/usr/sbin/munged", "--foreground", "--socket=" + sock,
           "--key-file=" + (m / "key").string(), "--pid-file=" + (m / "pid").string(),
           "--log-file=" + (m / "log").string(), "--seed-file=" + (m / "seed").string()},
          munge->pw_uid, munge->pw_gid);
    if (!waitup([&] { return fs::exists(sock); }, "munged made no socket")) return;

    const std::string d = dir_.string();
    std::ofstream(conf()) << "ClusterName=vesktest\n"
                          << "SlurmctldHost=localhost\n"
                          << "SlurmctldPort=" << freeport() << "\n"
                          << "SlurmdPort=" << freeport() << "\n"
                          << "AuthType=auth/munge\nCredType=cred/munge\n"
                          << "AuthInfo=socket=" << sock << "\n"
                          << "SlurmUser=root\nSlurmdUser=root\n"
                          << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                          << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
                          << "JobAcctGatherType=jobacct_gather/none\nMpiDefault=none\n"
                          << "ReturnToService=2\n"
                          << "StateSaveLocation=" << d << "/state\n"
                          << "SlurmdSpoolDir=" << d << "/spool\n"
                          << "SlurmctldPidFile=" << d << "/slurmctld.pid\n"
                          << "SlurmdPidFile=" << d << "/slurmd.pid\n"
                          << "SlurmctldLogFile=" << d << "/slurmctld.log\n"
                          << "SlurmdLogFile=" << d << "/slurmd.log\n"
                          << "NodeName=localhost CPUs=" << std::thread::hardware_concurrency()
                          << " State=UNKNOWN\n"
                          << "PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE "
                             "State=UP\n";
    start("slurmctld", {"/usr/sbin/slurmctld", "-D", "-f", conf()});
    start("slurmd", {"/usr/sbin/slurmd", "-D", "-N", "localhost", "-f", conf()});
    waitup(
        [&] {
          return run("sinfo", {"-h", "-o", "%t"}).out == "idle\n";
        },
        "the node did not become idle");
  }

  ~minislurm() {
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
      kill(it->second, SIGTERM);
      for (int i = 0; i < 100 && !ended(it->second); ++i)
        usleep(50000);
      if (!ended(it->second)) kill(it->second, SIGKILL);
      waitpid(it->second, nullptr, 0);
    }
  }
  minislurm(const minislurm&) = delete;
  minislurm& operator=(const minislurm&) = delete;

  const std::string& why() const { return why_; }
  std::string conf() const { return (dir_ / "slurm.conf").string(); }

  // A Slurm command (sbatch, squeue, ...) run in `dir_`'s parent.
  ran run(const std::string& prog, const std::vector<std::string>& args) const {
    const std::string c = conf();
    return runin(dir_.parent_path(), onpath(prog), args,
                 [c] { setenv("SLURM_CONF", c.c_str(), 1); });
  }

 private:
  void start(const std::string& name, std::vector<std::string> argv, uid_t uid = 0, gid_t gid = 0) {
    const std::string log = (dir_ / (name + ".out")).string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(log.c_str(), "w", stdout) ||
          dup2(1, 2) < 0)
        _exit(127);
      if (uid != 0 && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
      std::vector<char*> args;
      for (std::string& a : argv)
        args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    pids_.emplace_back(name, pid);
  }

  // Waits up to 30 s for `up`; on failure why() tells `what` with the end
  // of each daemon's log.
  bool waitup(const std::function<bool()>& up, const std::string& what) {
    for (int i = 0; i < 300; ++i) {
      if (up()) return true;
      for (const auto& [name, pid] : pids_)
        if (ended(pid)) {
          why_ = name + " ended at its start: " + tail(name);
          return false;
        }
      usleep(100000);
    }
    why_ = what + " in 30 s:";
    for (const auto& [name, pid] : pids_)
      why_ += " " + name + ": " + tail(name);
    return false;
  }

  std::string tail(const std::string& name) const {
    const std::string log = readall(dir_ / (name + ".out"));
    return log.substr(log.size() > 400 ? log.size() - 400 : 0);
  }

  fs::path dir_;
  std::string why_;
  std::vector<std::pair<std::string, pid_t>> pids_;
};

// slurm.sh submitted as a 4-task array: the collected curve is the
// one-machine curve.
TEST(Plan, ASlurmJobArrayGivesTheOneMachineCurve) {
  workdir w;
  const std::vector<std::string> opts =
      with(with({"--receiver", "check,decode"}, corpusopts), {"--threads", "2"});
  const ran one = w.run(vesk, with(with({"curve"}, opts), {"--json"}));
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(w.run(vesk, with(with({"curve"}, opts), {"--plan", "p", "--shards", "2"})).status, 0);
  // Four tasks, each given the threads its job runs on.
  const std::string script = readall(w / "p/slurm.sh");
  EXPECT_NE(script.find("\n#SBATCH --array=1-4\n#SBATCH --cpus-per-task=2\n"), std::string::npos)
      << script;

  const minislurm slurm(w / "slurm");
  if (!slurm.why().empty()) GTEST_SKIP() << "no Slurm for this test: " << slurm.why();
  const ran sub = slurm.run("sbatch", {"--parsable", w.path("p/slurm.sh")});
  ASSERT_EQ(sub.status, 0) << sub.err;
  const std::string id = sub.out.substr(0, sub.out.find_first_of(";\n"));
  bool done = false;
  for (int i = 0; i < 1200 && !done; ++i) {
    usleep(100000);
    const ran q = slurm.run("squeue", {"-h", "-j", id});
    done = q.status == 0 && q.out.empty();
  }
  if (!done) slurm.run("scancel", {id});
  ASSERT_TRUE(done) << "the job array " << id << " did not end in 120 s";
  const ran col = w.run(vesk, {"curve", "--collect", "p", "--json"});
  ASSERT_EQ(col.status, 0) << col.err;
  EXPECT_EQ(col.out, one.out);
}

}  // namespace
}  // namespace vesk::testing
