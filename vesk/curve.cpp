// vesk curve: a sweep made, measured and drawn, in one command. The
// receivers are the ideal one of vesk check and the blind one of vesk
// decode, scored as vesk score scores it; with several channels, one curve
// each and what each costs against the first in dB, and with both
// receivers what the blind one costs against the ideal one.
#include <initializer_list>
#include <memory>

#include "outfile/outfile.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// On one machine: the options read, each channel's corpus made and measured
// by each receiver in the order given, then the outputs written.
void curve(const curveargs& a, const std::vector<std::string>& forwarded) {
  curvesetup s = readcurve(a, forwarded);
  checkcurveoutputs(a);

  // An ending signal stops the run in good order: the step under way ends
  // early, and unwinding from it removes the corpora (unless kept).
  signals::installstop();
  s.opt.stop = [] { return signals::stoprequested() != 0; };

  const corpusfolder folder(a.keep);
  std::vector<measured> results;
  for (const std::string& channel : s.channels) {
    const madecorpus c = makechannel(s, folder.path(), channel, channelargs(s, channel));
    for (const receiverspec& receiver : s.receivers)
      results.push_back(measurecorpus(s, c, receiver, !a.keep.empty()));
  }

  writecurves(a, s, results);
}

// The options of the sweep, which a plan holds.
constexpr std::initializer_list<const char*> sweepoptions = {
    "--channel", "--receiver", "--decodes-pattern", "--timeout", "--jobs", "--keep",
    "--maxcyc",  "--bin",      "--threads",         "--shards"};
// The outputs, which --collect writes.
constexpr std::initializer_list<const char*> outputoptions = {"--png", "--csv", "--json", "--title",
                                                              "--html"};

// What the command line asks: a sweep here, a plan of it, a job of a plan,
// or a plan's results collected.
void curvecommand(const curveargs& a, const CLI::App& cmd) {
  const std::vector<std::string> forwarded = cmd.remaining();
  auto nomake = [&](const std::string& mode) {
    if (!forwarded.empty())
      throw usageerror(forwarded.front() + ": cannot be given with " + mode +
                       ", as vesk make's options belong to the plan");
  };
  if (cmd.count("--run-job") > 0) {
    refusegiven(cmd, sweepoptions,
                "cannot be given with --run-job, which takes them from the job's plan");
    refusegiven(cmd, outputoptions,
                "cannot be given with --run-job, which writes only the job's result");
    refusegiven(cmd, {"--plan", "--collect"},
                "cannot be given with --run-job, which runs one job of a plan");
    nomake("--run-job");
    runjob(a.runjob);
  } else if (cmd.count("--collect") > 0) {
    refusegiven(cmd, sweepoptions,
                "cannot be given with --collect, which takes them from the plan");
    refusegiven(cmd, {"--plan"}, "cannot be given with --collect, which reads a plan already made");
    refusegiven(cmd, {"--html"},
                "cannot be given with --collect: the report shows the corpora's signals, which "
                "the jobs do not keep (run vesk curve on one machine for it)");
    nomake("--collect");
    collect(a, a.collect);
  } else if (cmd.count("--plan") > 0) {
    refusegiven(cmd, outputoptions,
                "cannot be given with --plan, which plans the jobs: give it to --collect");
    refusegiven(cmd, {"--keep"},
                "cannot be given with --plan, whose jobs make their shards in temporary folders "
                "(vesk make --shard and vesk merge keep a corpus)");
    writeplan(a, forwarded, a.plan, a.shards);
  } else {
    if (cmd.count("--shards") > 0) badvalue("--shards", a.shards, "goes only with --plan DIR");
    curve(a, forwarded);
  }
}

}  // namespace

void addcurve(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "curve",
      "Make a sweep (with vesk make's options), measure the ideal or blind receiver or your own, "
      "draw the curve");
  cmd->allow_extras();
  auto a = std::make_shared<curveargs>();
  cmd->add_option("--channel", a->channels,
                  "A channel as vesk make takes it; repeat it for one curve each [awgn]")
      ->type_name("NAME");
  cmd->add_option("--receiver", a->receivers,
                  "check (the ideal receiver) or decode (the blind one); both as check,decode "
                  "or given twice; NAME=COMMAND for one of your own, run by /bin/sh with {files}, "
                  "{dir}, {out} or {file} filled in [check]")
      ->type_name("check|decode|NAME=COMMAND");
  cmd->add_option("--decodes-pattern", a->pattern,
                  "Read own receivers' decodes from their standard output, each whole line "
                  "matched by REGEX (PCRE2) with groups file, message, freq_hz, dt_s")
      ->type_name("REGEX");
  cmd->add_option("--timeout", a->timeout, "Seconds an own receiver's run may take [0: no limit]")
      ->type_name("S");
  cmd->add_option("--jobs", a->jobs, "Runs of an own receiver at once, with {file} [--threads]")
      ->type_name("N");
  cmd->add_option("--png", a->png, "Draw the curves to FILE")->type_name("FILE");
  cmd->add_option("--csv", a->csv, "Write the tables as CSV to FILE")->type_name("FILE");
  cmd->add_flag("--json", a->json, "Print each summary as a JSON object, one a line");
  cmd->add_option("--keep", a->keep, "Make the corpora in DIR/CHANNEL and keep them")
      ->type_name("DIR");
  cmd->add_option("--maxcyc", a->maxcyc, "Decoder's cycle limit per bit, either receiver [1000]")
      ->type_name("N");
  cmd->add_option("--bin", a->bin, "Width of the SNR points, dB [1]")->type_name("DB");
  cmd->add_option("--threads", a->threads, "Threads, making and measuring [every core]")
      ->type_name("N");
  cmd->add_option("--title", a->title, "The plot's title")->type_name("TEXT");
  cmd->add_option("--html", a->html,
                  "Write a report to FILE: tables, curves, comparisons, misses, false decodes")
      ->type_name("FILE");
  cmd->add_option("--plan", a->plan,
                  "Write the sweep as independent jobs in DIR (jobs.txt, slurm.sh) instead")
      ->type_name("DIR");
  cmd->add_option("--shards", a->shards, "With --plan: shards of each corpus, a job each [1]")
      ->type_name("N");
  cmd->add_option("--collect", a->collect,
                  "Put the results of the jobs of the plan in DIR together, and write them")
      ->type_name("DIR");
  cmd->add_option("--run-job", a->runjob, "Run the job in DIR (as a line of jobs.txt does)")
      ->type_name("DIR");
  cmd->footer("Every other option goes to vesk make: --minutes, --snr, --files, --signals, ...");
  cmd->callback([a, cmd] { curvecommand(*a, *cmd); });
}

}  // namespace vesk::cli
