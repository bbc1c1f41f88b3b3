// vesk curve's comparisons: on each channel's corpus, every two receivers
// compared as vesk compare compares two decode lists.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "vesk/comparing.h"

namespace vesk::cli {

// One receiver's results on one channel's corpus.
struct receiverscored {
  std::string channel, receiver;
  const scoring* scored = nullptr;
};

// Two receivers of one channel compared, A the one given first.
struct pairing {
  std::string channel;
  comparison c;
};

// The bootstrap's seed and the significance level of curve's verdicts:
// vesk compare's defaults, so that vesk compare on the decode lists --keep
// leaves says the same.
inline constexpr std::uint64_t curvepairseed = 1;
inline constexpr double curvepairalpha = 0.05;

// Every two of the `nrec` receivers of each channel (`results` holds them
// channel after channel, the receivers in the same order each time), in
// points of `bin` dB.
std::vector<pairing> comparepairs(std::span<const receiverscored> results, std::size_t nrec,
                                  double bin);

// The comparisons for a terminal, each under a line naming the pair and
// ending with its verdict; and as JSON, one object a line:
// {"channel": NAME, "comparison": OBJECT}, OBJECT as vesk compare --json
// prints it.
std::string pairstext(std::span<const pairing> pairs);
std::string pairsjson(std::span<const pairing> pairs);

}  // namespace vesk::cli
