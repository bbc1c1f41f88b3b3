// writecurvereport: the page of vesk curve --html.
#include "vesk/curvereport.h"
#include "common/numbers.h"

#include "vesk/htmlreport.h"

namespace vesk::cli {

// Builds the HTML report in one pass from top to bottom: the run's facts, verdicts and curves,
// then the tables by channel, the full comparisons and the example signals. It measures nothing
// itself but lays out results already scored. The receivers must come grouped by channel, because
// a change of name is what starts a new channel.
void writecurvereport(heldoutputs& out, const std::string& path, const std::string& title,
                      const std::string& counts, std::span<const plot::series> curves,
                      std::span<const curvereceiver> receivers, std::span<const pairing> pairs) {
  report::page p("vesk curve");
  p.paragraph(counts + ".");
  std::vector<std::pair<std::string, std::string>> facts;
  std::string channel;
  for (const curvereceiver& r : receivers)
    if (r.channel != channel) {
      channel = r.channel;
      // Read from the folder of the channel's first receiver in the list.
      facts.emplace_back("corpus seed, " + channel, corpusseed(r.dir + "/truth.csv"));
    }
  facts.emplace_back("bootstrap seed", std::to_string(curvepairseed) + ", significance " +
                                           shortest(curvepairalpha) + " (as vesk compare's)");
  runfacts(p, facts);

  p.heading("The curves");
  if (!pairs.empty()) {
    p.subheading("The verdicts");
    for (const pairing& pr : pairs)
      p.verdict(pr.channel + ", " + pr.c.name_b + " against " + pr.c.name_a + ": " + pr.c.verdict);
  }
  curvesfigure(p, title, curves, "Decode rate against SNR, with the 95 % Wilson intervals.");

  // The loop above leaves the last channel's name here. With a single channel, the next loop would
  // see no change and leave out its heading.
  channel.clear();
  for (const curvereceiver& r : receivers) {
    if (r.channel != channel) {
      channel = r.channel;
      p.heading("Channel " + channel);
    }
    p.subheading(r.receiver + ": " + r.about);
    summarypart(p, r.scored->sum, r.receiver == "check");
  }
  if (!pairs.empty()) {
    p.heading("The receivers compared");
    for (const pairing& pr : pairs) {
      p.subheading(pr.c.name_b + " (b) against " + pr.c.name_a + " (a) on " + pr.channel);
      comparisonpart(p, pr.c);
    }
  }
  p.heading("Signals and decodes to look at");
  for (const curvereceiver& r : receivers)
    casespart(p, r.receiver + " on " + r.channel, *r.scored, r.dir);
  out.add(path, p.html());
}

}  // namespace vesk::cli
