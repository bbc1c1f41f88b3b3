// match: a receiver's decodes against the signals of the truth, as one
// assignment.
#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>

#include "common/paths.h"
#include "common/require.h"
#include "score/assign.h"
#include "score/nearest.h"
#include "score/score.h"

namespace vesk::score {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Where a decode says its signal is. Decodes of one group at one place are
// alike, and the classes are taken in the order of their places, not of
// the decodes' rows.
using place = std::pair<std::optional<double>, std::optional<double>>;

// The decodes alike of one group and their candidates: the signals within
// the tolerances, with their distances.
struct decodeclass {
  std::vector<std::int64_t> decodes;  // in increasing order
  std::vector<std::pair<std::size_t, double>> candidates;
};

std::size_t root(std::vector<std::size_t>& parent, std::size_t x) {
  while (parent[x] != x)
    x = parent[x] = parent[parent[x]];
  return x;
}

// The decodes of one group (file and message) assigned to its signals.
void assigngroup(std::span<const corpus::truthrow> truth, std::span<decodeclass> classes,
                 matching& m) {
  // The signals at one place form one class too, their rows in truth order.
  std::map<std::pair<double, double>, std::size_t> signalclassof;
  std::vector<std::vector<std::size_t>> signalclasses;
  std::vector<decodeclass*> dclasses;
  std::vector<std::vector<std::pair<std::size_t, double>>> arcsof;  // per decode class
  std::vector<std::size_t> arcfrom;  // per signal class: 1 + the decode class of its last arc
  for (decodeclass& c : classes) {
    std::sort(c.candidates.begin(), c.candidates.end());
    std::vector<std::pair<std::size_t, double>> arcs;
    for (const auto& [row, d] : c.candidates) {
      const auto [it, added] = signalclassof.emplace(std::pair{truth[row].freq_hz, truth[row].dt_s},
                                                     signalclasses.size());
      if (added) {
        signalclasses.emplace_back();
        arcfrom.push_back(0);
      }
      signalclasses[it->second].push_back(row);
      if (arcfrom[it->second] != dclasses.size() + 1) {
        arcfrom[it->second] = dclasses.size() + 1;
        arcs.emplace_back(it->second, d);
      }
    }
    dclasses.push_back(&c);
    arcsof.push_back(std::move(arcs));
  }
  // Each signal once in its class, in truth order.
  for (std::vector<std::size_t>& members : signalclasses) {
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
  }

  // The connected parts of the graph, each solved on its own.
  const std::size_t nd = dclasses.size(), ns = signalclasses.size();
  std::vector<std::size_t> parent(nd + ns);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (std::size_t i = 0; i < nd; ++i)
    for (const auto& a : arcsof[i])
      parent[root(parent, i)] = root(parent, nd + a.first);
  std::map<std::size_t, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> parts;
  for (std::size_t i = 0; i < nd; ++i)
    parts[root(parent, i)].first.push_back(i);
  for (std::size_t j = 0; j < ns; ++j)
    parts[root(parent, nd + j)].second.push_back(j);

  std::vector<std::size_t> usedof(nd, 0);  // decodes of each class placed
  std::vector<std::size_t> localof(ns);
  for (const auto& [r, part] : parts) {
    const auto& [left, right] = part;
    std::vector<std::int64_t> leftcap, rightcap;
    for (std::size_t i : left)
      leftcap.push_back(static_cast<std::int64_t>(dclasses[i]->decodes.size()));
    for (std::size_t k = 0; k < right.size(); ++k) {
      localof[right[k]] = k;
      rightcap.push_back(static_cast<std::int64_t>(signalclasses[right[k]].size()));
    }
    std::vector<arc> arcs;
    for (std::size_t k = 0; k < left.size(); ++k)
      for (const auto& [j, d] : arcsof[left[k]])
        arcs.push_back({k, localof[j], d});
    const std::vector<std::int64_t> flow = assign(leftcap, rightcap, arcs);
    // Each unit of flow pairs the next decode of its class with the next
    // signal of its class not yet decoded, in truth order.
    std::vector<std::size_t> takenof(right.size(), 0);
    for (std::size_t a = 0; a < arcs.size(); ++a) {
      const std::size_t i = left[arcs[a].left];
      for (std::int64_t u = 0; u < flow[a]; ++u) {
        const std::int64_t d = dclasses[i]->decodes[usedof[i]++];
        const std::size_t row = signalclasses[right[arcs[a].right]][takenof[arcs[a].right]++];
        m.hits[row] = 1;
        m.matchedby[row] = d;
      }
    }
  }
  // The decodes left over: each is a duplicate of its nearest candidate,
  // the first in truth order of those equally near (all its candidates are
  // decoded, as the assignment places every decode it can).
  for (std::size_t i = 0; i < nd; ++i) {
    const decodeclass& c = *dclasses[i];
    if (usedof[i] == c.decodes.size()) continue;
    std::size_t best = c.candidates.front().first;
    double bestd = c.candidates.front().second;
    for (const auto& [row, d] : c.candidates)
      if (d < bestd) {
        best = row;
        bestd = d;
      }
    for (std::size_t k = usedof[i]; k < c.decodes.size(); ++k) {
      ++m.hits[best];
      m.duplicates.emplace_back(c.decodes[k], best);
    }
  }
}

}  // namespace

matching match(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
               const std::set<std::string>& corpusfiles, const tolerance& tol) {
  matching m;
  m.hits.assign(truth.size(), 0);
  m.matchedby.assign(truth.size(), -1);
  // The signals by file and message: each file and each message numbered,
  // the truth's rows sorted by group (each group's rows in increasing
  // order), and the group of each pair of numbers.
  std::unordered_map<std::string_view, std::uint64_t> fileid, messageid;
  std::vector<std::uint64_t> keyof(truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const std::uint64_t f = fileid.emplace(truth[i].file, fileid.size()).first->second;
    const std::uint64_t g =
        messageid.emplace(trimmed(truth[i].msgsent), messageid.size()).first->second;
    keyof[i] = f << 32 | g;
  }
  require("match",
          fileid.size() < (std::uint64_t{1} << 32) && messageid.size() < (std::uint64_t{1} << 32),
          "more than 2^32 files or messages", static_cast<long long>(truth.size()));
  std::vector<std::size_t> byrow(truth.size());
  std::iota(byrow.begin(), byrow.end(), std::size_t{0});
  std::sort(byrow.begin(), byrow.end(), [&](std::size_t a, std::size_t b) {
    return keyof[a] != keyof[b] ? keyof[a] < keyof[b] : a < b;
  });
  std::unordered_map<std::uint64_t, std::size_t> groupof;
  std::vector<std::size_t>
      groupstart;  // per group: its first place in byrow, and one past the last
  for (std::size_t k = 0; k < byrow.size(); ++k)
    if (k == 0 || keyof[byrow[k]] != keyof[byrow[k - 1]]) {
      groupof.emplace(keyof[byrow[k]], groupstart.size());
      groupstart.push_back(k);
    }
  groupstart.push_back(byrow.size());

  // The decodes with a group, sorted by group, then place, then row: the
  // decodes alike are neighbours, the classes of a group in the order of
  // their places.
  struct placed {
    std::size_t group;
    place where;
    std::int64_t index;
  };
  std::vector<placed> todo;
  for (std::size_t d = 0; d < decodes.size(); ++d) {
    const decode& dec = decodes[d];
    const std::string_view file = basename(dec.file);
    const std::int64_t index = static_cast<std::int64_t>(d);
    const auto f = fileid.find(file);
    if (f == fileid.end()) {
      if (corpusfiles.count(std::string(file)) != 0)
        m.falses.push_back(index);
      else
        m.unknown.push_back(index);
      continue;
    }
    const auto msg = messageid.find(dec.message);
    const auto g =
        msg == messageid.end() ? groupof.end() : groupof.find(f->second << 32 | msg->second);
    if (g == groupof.end()) {
      m.falses.push_back(index);
      continue;
    }
    todo.push_back({g->second, {dec.freq_hz, dec.dt_s}, index});
  }
  std::sort(todo.begin(), todo.end(), [](const placed& a, const placed& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.where < b.where) return true;
    if (b.where < a.where) return false;
    return a.index < b.index;
  });

  // Each group in turn: its classes' candidates found once, by its tree.
  // (The groups are independent: the order they are solved in is no matter.)
  std::vector<decodeclass> classes;
  for (std::size_t k = 0; k < todo.size();) {
    const std::size_t group = todo[k].group;
    const auto first = byrow.begin() + static_cast<std::ptrdiff_t>(groupstart[group]);
    const auto last = byrow.begin() + static_cast<std::ptrdiff_t>(groupstart[group + 1]);
    const nearest tree(truth, std::vector<std::size_t>(first, last));
    classes.clear();
    for (; k < todo.size() && todo[k].group == group;) {
      const placed& head = todo[k];
      decodeclass c;
      tree.within({head.where.first, head.where.second, tol.df_hz, tol.ddt_s, true}, c.candidates);
      for (; k < todo.size() && todo[k].group == group && !(head.where < todo[k].where); ++k) {
        if (c.candidates.empty()) m.falses.push_back(todo[k].index);
        c.decodes.push_back(todo[k].index);
      }
      if (!c.candidates.empty()) classes.push_back(std::move(c));
    }
    assigngroup(truth, classes, m);
  }
  std::sort(m.falses.begin(), m.falses.end());
  std::sort(m.duplicates.begin(), m.duplicates.end());
  return m;
}

}  // namespace vesk::score
