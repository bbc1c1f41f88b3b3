// vesk curve's receivers of the user's own: --receiver NAME=COMMAND, run
// over a corpus by the runner library and scored as vesk score scores a
// decode list.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "runner/runner.h"
#include "score/score.h"

namespace vesk::cli {

// A receiver of vesk curve: "check", "decode", or one of the user's own
// with its command.
struct receiverspec {
  std::string name;
  std::string command;  // empty for check and decode
  bool own() const { return !command.empty(); }
};

// How own receivers are run: --decodes-pattern, --timeout, --jobs.
struct ownrunning {
  std::shared_ptr<const runner::pattern> pattern;  // none: decodes from {out}
  double timeout_s = 0;
  int jobs = 1;
};

// Reads "NAME=COMMAND": throws usageerror for a name that is empty, not of
// letters, digits, '.', '_' and '-', or check or decode, and for a command
// that gives its decodes no way out (no {out}, no --decodes-pattern).
receiverspec ownreceiver(const std::string& value, bool pattern);

// What an own receiver made of a corpus.
struct ownmeasure {
  score::outcomes given;  // what the summary counts
  score::summary sum;
  std::vector<score::decode> decodes;  // as read, and what became of them
  score::matching matched;
  double seconds = 0;  // wall time of its runs, from the first start to the last end
  std::size_t runs = 0;
};

// Runs `rx` over the sample files of the corpus in `dir` (made with
// `made`) and scores its decodes. Throws failure naming the receiver and
// the file for a run that failed, with the end of its standard error, and
// for decodes that cannot be read; interrupted when an ending signal came.
// Its decodes are written as a decode list to `keepdecodes` unless empty.
ownmeasure measureown(const receiverspec& rx, const ownrunning& how, const std::string& dir,
                      const corpus::options& made, std::span<const corpus::truthrow> truth,
                      double bin, const std::string& keepdecodes);

}  // namespace vesk::cli
