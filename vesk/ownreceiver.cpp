// measureown: a receiver of the user's own over a corpus, scored.
#include "vesk/ownreceiver.h"
#include "common/numbers.h"
#include "samples/names.h"

#include <signal.h>
#include <string.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// How a failed run ended, in words.
std::string howended(const runner::ended& e, double timeout_s) {
  // The timeout is tested first, so a run killed for it is told as a timeout even when a signal is
  // set too.
  char buf[128];
  if (e.timedout)
    std::snprintf(buf, sizeof buf, "ran longer than --timeout %g s and was killed", timeout_s);
  else if (e.signal != 0)
    std::snprintf(buf, sizeof buf, "was ended by signal %d (%s)", e.signal, strsignal(e.signal));
  else
    std::snprintf(buf, sizeof buf, "exited with status %d", e.status);
  return buf;
}

// Its standard error's last lines, to follow the error line.
std::string errtail(const runner::ended& e) {
  if (e.err.empty()) return "; its standard error was empty";
  return "; its standard error ended:\n" + runner::lastlines(e.err, 5);
}

// A field of a CSV line, quoted when it must be.
std::string csvfield(const std::string& v) {
  // A value without comma, quote or line break goes out as it is. Otherwise it is wrapped in
  // quotes with each inner quote doubled, so a"b becomes "a""b".
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (const char c : v)
    q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The decodes as a decode list; the columns freq_hz and dt_s when every
// decode has them.
std::string decodelist(const std::vector<score::decode>& decodes) {
  // One decode without a value drops that column for the whole list, so every line has as many
  // fields as the header. An empty list keeps both columns and gives just the header
  // file,freq_hz,dt_s,message.
  bool freq = true, dt = true;
  for (const score::decode& d : decodes) {
    freq = freq && d.freq_hz.has_value();
    dt = dt && d.dt_s.has_value();
  }
  std::string t =
      std::string("file") + (freq ? ",freq_hz" : "") + (dt ? ",dt_s" : "") + ",message\n";
  // The optionals are dereferenced only when the loop above found a value in every decode.
  for (const score::decode& d : decodes)
    t += csvfield(d.file) + (freq ? "," + shortest(*d.freq_hz) : "") +
         (dt ? "," + shortest(*d.dt_s) : "") + "," + csvfield(d.message) + "\n";
  return t;
}

}  // namespace

receiverspec ownreceiver(const std::string& value, bool pattern) {
  // The first '=' splits, so later ones stay in the command: a=run --x=1 gives the name a and the
  // command run --x=1.
  const std::size_t eq = value.find('=');
  receiverspec r{value.substr(0, eq), value.substr(eq + 1)};
  if (r.name.empty() || r.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"
                                                 "XYZ0123456789._-") != std::string::npos)
    badvalue("--receiver", value,
             "NAME=COMMAND needs a name of letters, digits, '.', '_' and '-' before the '='");
  if (r.name == "check" || r.name == "decode")
    badvalue("--receiver", value,
             "check and decode name vesk's own receivers: choose another name");
  // own() tells an own receiver by its command not being empty, so a blank one is refused here.
  if (r.command.find_first_not_of(" \t") == std::string::npos)
    badvalue("--receiver", value, "the command after the '=' is empty");
  if (!pattern && !runner::holds(r.command, "{out}"))
    badvalue("--receiver", value,
             "the command holds no {out} to write its decode list to; give --decodes-pattern to "
             "read its standard output instead");
  return r;
}

ownmeasure measureown(const receiverspec& rx, const ownrunning& how, const std::string& dir,
                      const corpus::options& made, std::span<const corpus::truthrow> truth,
                      double bin, const std::string& keepdecodes) {
  // With {file} in the command, index k means the same file in names, outs, commands and ran;
  // without it there is a single run, k = 0.
  std::vector<std::string> names;
  for (const std::int64_t k : corpus::shardfiles(made))
    names.push_back(samples::corpusname(k, made.minutes));
  const std::string who = "receiver " + rx.name;
  // An optional, so that making the folder can be caught below while the folder itself lives on
  // until the decode lists in it are read.
  std::optional<runner::samplefolder> folder;
  try {
    folder.emplace(dir, names);
  } catch (const runner::error& e) {
    throw failure(who + ": " + e.what());
  }

  // One run for the whole corpus, or one for each file with {file}.
  const bool perfile = runner::holds(rx.command, "{file}");
  std::vector<std::string> commands, outs;
  // Three sample files make three runs with {file}, else one run that gets them all.
  const std::size_t runs = perfile ? names.size() : 1;
  for (std::size_t k = 0; k < runs; ++k) {
    outs.push_back(perfile ? folder->out(k) : folder->out());
    std::map<std::string, std::string> values = {
        {"{files}", folder->files()}, {"{dir}", folder->dir()}, {"{out}", outs.back()}};
    if (perfile) values["{file}"] = folder->sample(names[k]);
    commands.push_back(runner::expand(rx.command, values));
  }
  ownmeasure m;
  m.runs = runs;
  // The clock starts after the folder and the commands are ready, so that m.seconds holds the runs
  // and not their preparation.
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<runner::ended> ran;
  try {
    // The jobs count matters only with a run for each file. Standard output is asked for only with
    // a pattern, since the decodes are then read from it.
    ran = runner::runall(commands, perfile ? how.jobs : 1, how.timeout_s, how.pattern != nullptr,
                         [] { return signals::stoprequested() != 0; });
  } catch (const runner::error& e) {
    throw failure(who + ": " + e.what());
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Looked at before the runs' own results, so that runs cut short by an ending signal are not
  // blamed on the receiver.
  if (const int sig = signals::stoprequested()) throw interrupted{sig};

  auto onwhat = [&](std::size_t k) {
    return perfile ? names[k] : "the corpus (" + std::to_string(names.size()) + " files)";
  };
  // Every run is checked before a decode is read: one failed run ends the measurement, as a curve
  // over part of the corpus would mislead.
  for (std::size_t k = 0; k < ran.size(); ++k)
    if (ran[k].failed())
      throw failure(who + " " + howended(ran[k], how.timeout_s) + " on " + onwhat(k) +
                    ", and no curve is drawn" + errtail(ran[k]));

  std::vector<score::decode> decodes;
  for (std::size_t k = 0; k < ran.size(); ++k) {
    std::vector<score::decode> got;
    if (how.pattern) {
      try {
        // A run over the whole corpus has no single file to name, so the pattern gets an empty
        // name.
        got = how.pattern->read(ran[k].out, perfile ? names[k] : std::string());
      } catch (const runner::error& e) {
        throw failure(who + " on " + onwhat(k) + ": its standard output's " + e.what() +
                      errtail(ran[k]));
      }
    } else {
      std::ifstream in(outs[k], std::ios::binary);
      // A run may exit with status 0 and still leave no list; that is a failure, not a list
      // without decodes.
      if (!in)
        throw failure(who + " on " + onwhat(k) + " wrote no decode list to {out}" +
                      errtail(ran[k]));
      try {
        got = score::readdecodes(in, who + "'s decode list of " + onwhat(k));
      } catch (const score::badinput& e) {
        throw failure(e.what());
      }
    }
    decodes.insert(decodes.end(), std::make_move_iterator(got.begin()),
                   std::make_move_iterator(got.end()));
  }

  // Written in the order read and before scoring, while decodes still holds the list that is moved
  // into m at the end.
  if (!keepdecodes.empty()) writeoutput(keepdecodes, decodelist(decodes));
  // The corpus's own names go in as well as the truth's, so that a decode in a file without
  // signals still counts as one of the corpus.
  std::set<std::string> files(names.begin(), names.end());
  for (const corpus::truthrow& r : truth)
    files.insert(r.file);
  m.matched = score::match(truth, decodes, files, score::tolerance{});
  m.given = score::outcomesof(truth, decodes, m.matched, bin);
  m.sum = score::summarize(m.given, bin);
  // Moved last, as matching and summing above read the list.
  m.decodes = std::move(decodes);
  return m;
}

}  // namespace vesk::cli
