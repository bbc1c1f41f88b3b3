// The reports vesk writes, loaded by a browser without a screen (Debian
// chromium) as a user opens them, from file://: no console error, no
// request to the network, every drawing drawn, and a picture of the page
// taken. Skipped, saying why, where chromium or gnuplot cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../runprogram.h"
#include "corpus/truth.h"

namespace vesk::testing {
namespace {

const std::string vesk = VESK_PROGRAM;

// `name`'s path on $PATH, or "".
std::string onpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string d; std::getline(dirs, d, ':');) {
    const std::string p = (d.empty() ? "." : d) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// Text no page may show as markup: in the receivers' names, the title, a
// decode list's name and a false decode's message.
const std::string hostile = "</script><script>alert(1)</script>&\"'";

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = onpath("chromium");
    if (chromium_.empty())
      GTEST_SKIP() << "chromium is not installed (Debian package chromium): the reports are not "
                      "loaded in a browser";
    if (onpath("gnuplot").empty())
      GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox): no report is drawn";
    // The browser must start here at all: a page of nothing, loaded.
    w_.write("empty.html", "<!DOCTYPE html><title>x</title>");
    const ran r = load("empty.html", {"--dump-dom"});
    if (r.status != 0 || r.out.find("<title>x</title>") == std::string::npos)
      GTEST_SKIP() << "chromium cannot run here (status " << r.status
                   << "): " << r.err.substr(0, 400);
  }

  // Loads w_/page in a fresh profile, with `args`; the network log in
  // w_/net.json.
  ran load(const std::string& page, std::vector<std::string> args) {
    const std::string profile = w_.path("profile-" + std::to_string(++loads_));
    std::vector<std::string> all = {"--headless",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + profile,
                                    "--enable-logging=stderr",
                                    "--v=0",
                                    "--log-net-log=" + w_.path("net.json"),
                                    "--window-size=900,1400"};
    if (geteuid() == 0) all.push_back("--no-sandbox");  // chromium's sandbox refuses root
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("file://" + w_.path(page));
    ran r = w_.run("/usr/bin/timeout", [&] {
      std::vector<std::string> t = {"120", chromium_};
      t.insert(t.end(), all.begin(), all.end());
      return t;
    }());
    std::filesystem::remove_all(profile);
    return r;
  }

  // The requests the page made to anything but files and data: URIs, from
  // the network log (the browser's own, of no origin, left out).
  std::vector<std::string> pagerequests() const {
    std::vector<std::string> urls;
    const nlohmann::json log = nlohmann::json::parse(readall(w_.path("net.json")), nullptr, false);
    if (log.is_discarded()) return {"(the network log cannot be read)"};
    const int start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"];
    for (const auto& e : log["events"]) {
      if (e.value("type", -1) != start || !e.contains("params")) continue;
      const auto& p = e["params"];
      const std::string url = p.value("url", ""), from = p.value("initiator", "");
      if (url.empty() || from == "not an origin") continue;
      if (url.rfind("file:", 0) == 0 || url.rfind("data:", 0) == 0) continue;
      urls.push_back(url);
    }
    return urls;
  }

  // The browser's console messages (chromium logs each as CONSOLE).
  static std::vector<std::string> console(const std::string& err) {
    std::vector<std::string> v;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);)
      if (l.find(":CONSOLE") != std::string::npos) v.push_back(l);
    return v;
  }

  // Loads a report: no console message, no request, every drawing with
  // drawn elements (at least `drawings` of them), no script, the hostile
  // text as text, and a picture of the page.
  void check(const std::string& page, std::size_t drawings) {
    SCOPED_TRACE(page);
    const std::string html = readall(w_.path(page));
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.find("://"), std::string::npos) << "a URL in " << page;
    const ran dom = load(page, {"--dump-dom"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(console(dom.err), std::vector<std::string>{});
    EXPECT_EQ(pagerequests(), std::vector<std::string>{});
    // The DOM as the browser built it: no script came alive, and the
    // hostile text is there as text.
    EXPECT_EQ(dom.out.find("<script"), std::string::npos);
    EXPECT_NE(dom.out.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;"),
              std::string::npos);
    std::size_t svgs = 0;
    for (std::size_t at = dom.out.find("<svg"); at != std::string::npos;
         at = dom.out.find("<svg", at + 1)) {
      ++svgs;
      const std::string one = dom.out.substr(at, dom.out.find("</svg>", at) - at);
      const bool lines = one.find("<path") != std::string::npos ||
                         one.find("<polyline") != std::string::npos ||
                         one.find("<polygon") != std::string::npos;
      EXPECT_TRUE(lines) << "drawing " << svgs << " has no drawn lines";
    }
    EXPECT_GE(svgs, drawings);
    const ran shot = load(page, {"--screenshot=" + w_.path(page + ".png")});
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(console(shot.err), std::vector<std::string>{});
    const std::string png = readall(w_.path(page + ".png"));
    EXPECT_GT(png.size(), 10000u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // Kept in the test's folder (the build's), for a person to look at.
    std::ofstream("browser-" + page + ".png", std::ios::binary) << png;
  }

  workdir w_;
  std::string chromium_;
  int loads_ = 0;
};

// The detector first: a page without the report's policy that asks the
// network for a picture is seen to ask, and its console message is seen.
TEST_F(Browser, SeesARequestAndAConsoleMessageWhereThereAreSome) {
  w_.write("asks.html",
           "<!DOCTYPE html><title>x</title><img src=\"http://127.0.0.1:9/x.png\">"
           "<script>console.error('seen')</script>");
  const ran r = load("asks.html", {"--dump-dom"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pagerequests(), std::vector<std::string>{"http://127.0.0.1:9/x.png"});
  EXPECT_FALSE(console(r.err).empty()) << r.err;
}

// The reports of score, compare and curve, with hostile text in every
// place a user gives text.
TEST_F(Browser, LoadsEveryReportWithNothingFetchedAndEveryDrawingDrawn) {
  ASSERT_EQ(w_.run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "1", "--signals", "2",
                          "--snr", "-26:-24:1", "--seed", "5", "--threads", "2"})
                .status,
            0);
  const std::vector<corpus::truthrow> truth = corpus::readtruth(w_.path("c/truth.csv"));
  ASSERT_EQ(truth.size(), 6u);
  // Every signal decoded but the first; a false decode of hostile text.
  std::string list = "file,freq_hz,dt_s,message\n";
  for (std::size_t i = 1; i < truth.size(); ++i)
    list += truth[i].file + "," + std::to_string(truth[i].freq_hz) + "," +
            std::to_string(truth[i].dt_s) + ",\"" + truth[i].msgsent + "\"\n";
  list += truth[0].file + ",1500,1,\"" + std::string("</script><script>alert(1)</script>&\"\"'") +
          "\"\n";
  const std::string listname = "d<script>&\"'.csv";  // no '/' in a file's name
  w_.write(listname, list);
  w_.write("all.csv", "file,message\n");

  ran r = w_.run(vesk, {"score", "--truth", "c/truth.csv", "--decodes", listname, "--title",
                        hostile, "--html", "score.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  check("score.html", 3);  // the curve, a miss, the false decode

  r = w_.run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "all.csv", "--b", listname,
                    "--names", "none,mine", "--html", "compare.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  check("compare.html", 3);

  r = w_.run(vesk, {"curve", "--minutes", "1", "--files", "1", "--signals", "2", "--snr", "-26",
                    "--threads", "2", "--receiver", "check,decode", "--title", hostile, "--html",
                    "curve.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  check("curve.html", 1);

  // Printed, it takes A4 pages (595 by 842 points), as its style asks.
  const ran pdf =
      load("curve.html", {"--no-pdf-header-footer", "--print-to-pdf=" + w_.path("c.pdf")});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  const std::string doc = readall(w_.path("c.pdf"));
  std::size_t pages = 0;
  for (std::size_t at = doc.find("/MediaBox ["); at != std::string::npos;
       at = doc.find("/MediaBox [", at + 1)) {
    ++pages;
    double x0 = -1, y0 = -1, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(doc.c_str() + at, "/MediaBox [%lf %lf %lf %lf]", &x0, &y0, &x1, &y1), 4);
    EXPECT_NEAR(x1 - x0, 595.3, 1) << "page " << pages;
    EXPECT_NEAR(y1 - y0, 841.9, 1) << "page " << pages;
  }
  EXPECT_GE(pages, 2u);
}

}  // namespace
}  // namespace vesk::testing
