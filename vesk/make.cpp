// vesk make: a corpus of sample files with the conditions real signals meet,
// and the truth of every signal in truth.csv. The steps (reading the options,
// the folder, truth.csv, the pool that makes the files) live in the files
// making.h names; this one runs them in turn.

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <system_error>

#include "audio/audio.h"
#include "common/printable.h"
#include "message/message.h"
#include "outfile/outfile.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/making.h"
#include "vesk/measuring.h"
#include "vesk/options.h"
#include "vesk/resuming.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;
using namespace making;

// The corpus's options: from its corpus.json with --resume (the folder locked
// first) or --replay, else from the command line; checked whole.
corpus::options settle(const makeargs& a, const CLI::App& cmd, std::optional<folderlock>& locked) {
  const fs::path out(a.out);
  corpus::options o;
  if (a.verify && !a.resume) throw usageerror("--verify: goes only with --resume");
  if (a.resume) {
    refusewith(cmd, "--resume");
    if (!a.replay.empty()) badvalue("--replay", a.replay, "cannot be given with --resume");
    if (a.force) throw usageerror("--force: cannot be given with --resume, which keeps the corpus");
    std::error_code ec;
    if (!fs::is_directory(out, ec))
      badvalue("--out", a.out, "is not a folder holding a corpus to resume");
    locked.emplace(out, a.out);
    const std::string path = (out / "corpus.json").string();
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
      badvalue("--out", a.out, "holds no corpus.json, so there is no corpus to resume");
    try {
      o = corpus::readcorpusjson(slurp("--out", path), path);
    } catch (const corpus::badtruth& e) {
      throw usageerror(std::string("--out: ") + e.what());
    }
  } else if (!a.replay.empty()) {
    refusewith(cmd, "--replay");
    try {
      o = corpus::readcorpusjson(slurp("--replay", a.replay), a.replay);
    } catch (const corpus::badtruth& e) {
      throw usageerror(std::string("--replay: ") + e.what());
    }
  } else {
    o = readoptions(a, cmd);
  }
  if (const auto p = corpus::check(o)) {
    if (p->option == "--sigmf") throw usageerror(p->option + ": " + p->why);  // a flag
    badvalue(p->option, p->value, p->why);
  }
  if (a.out.empty()) badvalue("--out", a.out, "an empty name; give the folder for the corpus");
  if (!o.noisefile.empty()) {
    // The recording is an input: never in the folder the corpus is written
    // to, where a --force or a later corpus could replace it.
    std::error_code ec;
    const fs::path rec = fs::weakly_canonical(o.noisefile, ec);
    const fs::path dir = fs::weakly_canonical(out, ec);
    const auto [d, r] = std::mismatch(dir.begin(), dir.end(), rec.begin(), rec.end());
    if (d == dir.end())
      badvalue("--out", a.out,
               "holds the noise bed " + o.noisefile +
                   ", an input; give a folder that does not hold the recording");
    try {
      o.noisebed = corpus::readnoisebed(o.noisefile);
      warnlossy("vesk make", audio::recording(o.noisefile));
    } catch (const audio::error& e) {
      badvalue("--noise-file", o.noisefile, std::string("cannot be used: ") + e.what());
    }
    const auto n = static_cast<std::int64_t>(o.noisebed->size());
    const std::uint64_t digest = corpus::beddigest(*o.noisebed);
    if (o.noisesamples == 0) {
      o.noisesamples = n;
      o.noisedigest = digest;
    } else if (o.noisesamples != n) {
      badvalue("--noise-file", o.noisefile,
               "has " + std::to_string(n) + " samples at 12000 Hz, but the corpus was made from " +
                   std::to_string(o.noisesamples) + ": the recording has changed");
    } else if (o.noisedigest != digest) {
      char both[64];
      std::snprintf(both, sizeof both, "%016llx, where it records %016llx",
                    static_cast<unsigned long long>(digest),
                    static_cast<unsigned long long>(o.noisedigest));
      badvalue("--noise-file", o.noisefile,
               "has the length the corpus was made from, but its content has changed: its "
               "samples' digest (noise_fnv1a64 in corpus.json) is " +
                   std::string(both));
    }
  }
  return o;
}

// The folder made ready: with --resume, the files complete kept (nullopt when
// the corpus is complete already); else made when missing, locked and
// cleared.
std::optional<resumed> prepare(const makeargs& a, const corpus::options& o,
                               const corpus::planner& plan, std::span<const std::int64_t> files,
                               std::optional<folderlock>& locked) {
  const fs::path out(a.out);
  std::error_code ec;
  if (!a.resume) {
    fs::create_directories(out, ec);
    if (ec) throw failure("cannot create the folder " + a.out + ": " + ec.message());
    locked.emplace(out, a.out);
    clearfolder(out, a.out, a.force);
    return resumed{};
  }
  // The files complete are kept, the rest made as a whole run makes them.
  const auto nfiles = static_cast<std::int64_t>(files.size());
  const std::string whole = corpus::corpusjson(
      o, version(), nfiles,
      std::accumulate(files.begin(), files.end(), std::int64_t{0},
                      [&](std::int64_t n, std::int64_t k) { return n + plan.signalcount(k); }));
  resumed kept = resumefolder(out, o, plan, files, a.verify, whole);
  if (!kept.others.empty())
    badvalue("--out", a.out,
             "holds files that the corpus there did not write: " + listed(kept.others) +
                 "; --resume keeps or remakes only that corpus's files, so move these or "
                 "give another folder");
  if (kept.complete) {
    std::fprintf(stderr, "vesk make: the corpus in %s is complete already (%lld files)\n",
                 printable(a.out).c_str(), static_cast<long long>(nfiles));
    return std::nullopt;
  }
  return kept;
}

// Refuses, before the list of the files is made, a corpus that could never
// be made: one whose sample files are more than the whole file system of
// --out holds (or the folder it would be made in), or whose list of file
// numbers alone is more than the machine's memory.
void checkroom(const makeargs& a, const corpus::options& o, std::int64_t nfiles) {
  const auto n = static_cast<std::uint64_t>(nfiles);
  const std::string value = std::to_string(o.files);
  auto gb = [](long double bytes) {
    char buf[64];
    const long double g = bytes / 1e9L;
    std::snprintf(buf, sizeof buf, g < 10 ? "%.2Lf GB" : "%.0Lf GB", g);
    return std::string(buf);
  };
  const long double memory = static_cast<long double>(sysconf(_SC_PHYS_PAGES)) *
                             static_cast<long double>(sysconf(_SC_PAGESIZE));
  const long double list = static_cast<long double>(n) * sizeof(std::int64_t);
  if (memory > 0 && list > memory)
    badvalue("--files", value,
             std::to_string(nfiles) + " files: the list of their numbers alone needs " + gb(list) +
                 " of memory, more than the " + gb(memory) + " this machine has");
  const std::optional<std::uint64_t> each = corpus::samplebytes(o);
  if (!each) return;
  // The nearest folder that is there: --out itself, or the one it is made in.
  fs::path at = fs::path(a.out);
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec))
    at = at.parent_path();
  struct statvfs fsinfo {};
  if (statvfs(at.empty() ? "." : at.c_str(), &fsinfo) != 0) return;
  const long double whole =
      static_cast<long double>(fsinfo.f_blocks) * static_cast<long double>(fsinfo.f_frsize);
  const long double need = static_cast<long double>(n) * static_cast<long double>(*each);
  if (whole > 0 && need > whole)
    badvalue("--files", value,
             std::to_string(nfiles) + " files of " + std::to_string(*each) + " bytes need " +
                 gb(need) + ", more than the " + gb(whole) +
                 " that the whole file system of --out " + printable(a.out) + " holds");
}

// The closing line: what is in the folder and how fast it was made.
void report(const makeargs& a, const maderun& r, std::int64_t kept, int nthreads,
            std::chrono::steady_clock::time_point start) {
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto count = [](std::int64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  const std::int64_t made = r.placed - kept;
  std::fprintf(
      stderr, "vesk make: %s, %s in %s%s, %.1f s (%.1f files/s, %s)\n",
      count(r.placed, "file").c_str(), count(r.signals, "signal").c_str(), printable(a.out).c_str(),
      a.resume ? (" (" + std::to_string(kept) + " kept)").c_str() : "", secs,
      secs > 0 ? static_cast<double>(made) / secs : 0.0, count(nthreads, "thread").c_str());
}

void make(const makeargs& a, const CLI::App& cmd) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<folderlock> locked;
  const corpus::options o = settle(a, cmd, locked);
  const fs::path out(a.out);

  std::unique_ptr<corpus::planner> plan;
  try {
    plan = std::make_unique<corpus::planner>(o);
  } catch (const message::invalid_character& e) {
    badvalue("--message", "", "cannot be coded: " + e.line());
  }
  const std::int64_t nfiles = corpus::shardcount(o);
  const int nthreads = threadoption(a.threads, nfiles);
  // The record is made before anything is written, so that nothing in it can
  // stop the run half way.
  const std::string record = corpus::corpusjson(o, version(), 0, 0);
  if (a.readonly != nullptr) {
    *a.readonly = o;
    return;
  }

  // The folder: made when missing, locked, and refused when it holds files
  // that are not an earlier corpus's to replace.
  std::error_code ec;
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    badvalue("--out", a.out, "is not a folder (a file of that name is there)");
  checkroom(a, o, nfiles);
  const std::vector<std::int64_t> files = corpus::shardfiles(o);
  signals::installstop();
  const std::optional<resumed> kept = prepare(a, o, *plan, files, locked);
  if (!kept) return;

  // corpus.json first, then the truth's header: a folder with sample files
  // always has both. corpus.json's counts are written again as files are put
  // in place (at most once a second) and at the end.
  const std::string recordpath = (out / "corpus.json").string();
  std::unique_ptr<truthfile> truth, impulses, interferers, noisebed;
  try {
    outfile::writewhole(
        recordpath,
        a.resume ? corpus::corpusjson(o, version(), kept->kept, kept->signals) : record);
    truth = std::make_unique<truthfile>((out / "truth.csv").string(),
                                        static_cast<off_t>(kept->truthbytes),
                                        corpus::truthheader(corpus::air(o)));
    // The sidecars are written afresh for the files kept: their rows are
    // the plan's alone.
    auto sidecar = [&](const char* name, const std::string& header,
                       std::string (*rows)(const corpus::options&, const corpus::fileplan&)) {
      auto f = std::make_unique<truthfile>((out / name).string(), 0, header);
      for (std::int64_t i = 0; i < kept->kept; ++i)
        f->append(rows(o, plan->plan(files[static_cast<std::size_t>(i)])));
      return f;
    };
    if (corpus::hasimpulses(o))
      impulses = sidecar("impulses.csv", corpus::impulsesheader(o), corpus::impulserows);
    if (corpus::hasinterferers(o))
      interferers = sidecar("interferers.csv", corpus::interferersheader(), corpus::interfererrows);
    if (o.noisebed)
      noisebed = sidecar("noisebed.csv", corpus::noisebedheader(), corpus::noisebedrows);
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }

  maderun r = makefiles(o, *plan, files, out, nthreads, kept->kept, kept->signals, *truth,
                        recordpath, {impulses.get(), interferers.get(), noisebed.get()});

  // The truth lists exactly the files put in place, and so does the record.
  try {
    truth->finish();
    if (impulses) impulses->finish();
    if (interferers) interferers->finish();
    if (noisebed) noisebed->finish();
    outfile::writewhole(recordpath, corpus::corpusjson(o, version(), r.placed, r.signals));
  } catch (const outfile::error& e) {
    if (!r.failed) r.error = e.what();
    r.failed = true;
  }
  if (const int sig = signals::stoprequested()) throw interrupted{sig};
  if (r.failed) throw failure(r.error);
  report(a, r, kept->kept, nthreads, start);
}

// vesk make, or with `readonly` its options read into it.
void addmakeinto(CLI::App& app, corpus::options* readonly) {
  CLI::App* cmd = app.add_subcommand(
      "make", "Make a corpus of sample files with channel conditions, and its truth.csv");
  auto a = std::make_shared<makeargs>();
  // An option given twice takes its last value, as GNU tools do.
  cmd->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cmd->add_option("--out", a->out, "Folder to make the corpus in (created)")
      ->required()
      ->type_name("DIR");
  cmd->add_option("--message", a->message, "A message to send (repeatable); used in turn")
      ->type_name("TEXT")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--messages", a->messages, "A message list, one a line ('#' lines skipped)")
      ->type_name("FILE");
  cmd->add_flag("--random-messages", a->randommessages,
                "Realistic random traffic from the seed (the default)");
  cmd->add_option("--minutes", a->minutes, "Period: 1, 2, 5, 10 or 30 [2]")->type_name("M");
  cmd->add_option("--files", a->files, "Files (per SNR point of a sweep) [1]")->type_name("N");
  cmd->add_option("--signals", a->signals, "Signals per file, N or a random A:B [1]")
      ->type_name("N|A:B");
  cmd->add_option("--snr", a->snr, "Level in dB, or a sweep A:B:STEP [-20]")
      ->type_name("X|A:B:STEP");
  cmd->add_option("--snr-random", a->snrrandom, "Level uniform in A..B dB, per signal")
      ->type_name("A:B");
  cmd->add_option("--freq", a->freq, "Band for tone 0, Hz [1200:1600]")->type_name("LO:HI");
  cmd->add_option("--min-gap", a->mingap, "Least spacing of signals, Hz [the signal's width]")
      ->type_name("HZ");
  cmd->add_flag("--even", a->even, "Spread the signals evenly over the band");
  cmd->add_option("--dt", a->dt, "Start, s from the period's start [1]")->type_name("LO:HI");
  cmd->add_option("--drift", a->drift, "Linear drift, Hz per minute [0]")->type_name("LO:HI");
  cmd->add_option("--channel", a->channel, "awgn, good, moderate, poor or flutter [awgn]")
      ->type_name("NAME");
  cmd->add_option("--doppler", a->doppler, "Own channel: Doppler spread (2 sigma), Hz")
      ->type_name("HZ");
  cmd->add_option("--delay", a->delay, "Own channel: second path's delay, ms")->type_name("MS");
  cmd->add_option("--paths", a->paths, "Own channel: 1 or 2 paths")->type_name("N");
  cmd->add_option("--seed", a->seed, "Seed of every random choice and the noise [1]")
      ->type_name("S");
  cmd->add_option("--shard", a->shard, "Make files K, K+N, K+2N, ... only [1/1]")->type_name("K/N");
  cmd->add_option("--format", a->format, "wav, flac or raw44 (vesksim's layout) [wav]")
      ->type_name("FMT");
  cmd->add_option("--rate", a->rate, "Sample rate of the files, Hz [12000]")->type_name("HZ");
  cmd->add_option("--bits", a->bits, "Samples: 16, 24, 32 or float [16]")->type_name("B");
  cmd->add_option("--channels", a->channels, "1 or 2 [1]")->type_name("N");
  cmd->add_option("--stereo", a->stereo, "With 2 channels: the signal in both, or left only [both]")
      ->type_name("both|left");
  cmd->add_option("--level", a->level, "Noise level, dBFS [-65.3, vesksim's scale]")
      ->type_name("DBFS");
  cmd->add_option("--clock-ppm", a->clockppm, "Sound card's clock error per file, ppm")
      ->type_name("A:B");
  cmd->add_flag("--sigmf", a->sigmf, "A SigMF record (NAME.sigmf-meta) beside each file");
  cmd->add_option("--impulses", a->impulses,
                  "Static crashes: RATE per second, least peak LEVEL_DB over the noise [20]")
      ->type_name("RATE[:DB]");
  cmd->add_option(
         "--class-a", a->classa,
         "Middleton's class A noise for the Gaussian: impulsive index A, power ratio GAMMA")
      ->type_name("A:GAMMA");
  cmd->add_flag("--blanker", a->blanker, "Apply a receiver's noise blanker to every file");
  cmd->add_option("--passband", a->passband,
                  "The receiver's SSB filter, Hz (a linear-phase FIR, after the blanker)")
      ->type_name("LO:HI");
  cmd->add_option("--agc", a->agc, "The receiver's AGC after the filter: fast or slow")
      ->type_name("SPEED");
  cmd->add_option("--carriers", a->carriers, "Interfering carriers, level LO..HI dB [-10:10]")
      ->type_name("N[:LO:HI]");
  cmd->add_option("--keyed", a->keyed, "Morse-keyed carriers, level LO..HI dB [-10:10]")
      ->type_name("N[:LO:HI]");
  cmd->add_option("--bursts", a->bursts, "Other stations' FSK or PSK bursts, LO..HI dB [-10:10]")
      ->type_name("N[:LO:HI]");
  cmd->add_option("--noise-file", a->noisefile,
                  "A recording of band noise in place of the Gaussian noise")
      ->type_name("REC");
  cmd->add_flag("--force", a->force,
                "Replace an earlier corpus in the folder (only its own files are removed)");
  cmd->add_option("--threads", a->threads, "Threads [every core]")->type_name("N");
  cmd->add_option("--replay", a->replay, "Remake the corpus a corpus.json records")
      ->type_name("FILE");
  cmd->add_flag("--resume", a->resume,
                "Continue an interrupted run in --out (its options from its corpus.json)");
  cmd->add_flag("--verify", a->verify, "With --resume: make each kept file again and compare it");
  a->readonly = readonly;
  cmd->callback([a, cmd] { make(*a, *cmd); });
}

}  // namespace

void addmake(CLI::App& app) {
  addmakeinto(app, nullptr);
}

corpus::options makeoptions(const std::vector<std::string>& args) {
  corpus::options o;
  std::vector<const char*> argv = {"vesk", "make"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  CLI::App app;
  setup(app);
  addmakeinto(app, &o);
  app.parse(static_cast<int>(argv.size()), argv.data());
  return o;
}

}  // namespace vesk::cli
