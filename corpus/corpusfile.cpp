/*
 * Sorts a file name into what it is to the corpus that the options describe: a record, a sample
 * file, its metadata, a temporary, or none. A temporary's wrapping is taken off first, and the
 * inner name then goes through the same test as a plain one.
 */
#include "corpus/corpus.h"
#include "samples/names.h"

namespace vesk::corpus {
namespace {

ownfile recordorsample(const options& o, std::string_view name) {
  if (name == "truth.csv" || name == "corpus.json") return ownfile::record;
  if ((name == "impulses.csv" && hasimpulses(o)) ||
      (name == "interferers.csv" && hasinterferers(o)) ||
      (name == "noisebed.csv" && !o.noisefile.empty()))
    return ownfile::record;
  // A SigMF record beside a sample file is the file's.
  constexpr std::string_view meta = ".sigmf-meta";
  bool described = false;
  if (o.sigmf && name.size() > meta.size() && name.substr(name.size() - meta.size()) == meta) {
    name.remove_suffix(meta.size());
    described = true;
  }
  std::string wav(name);
  // The number is looked up from a .wav name, so a FLAC name is turned into one first.
  if (o.format == audio::format::flac) {
    if (wav.size() < 5 || wav.substr(wav.size() - 5) != ".flac") return ownfile::none;
    wav.replace(wav.size() - 5, 5, ".wav");
  }
  const std::optional<std::int64_t> k = samples::corpusnumber(wav, o.minutes);
  // With shardk 2 and shardn 3 the numbers 2, 5, 8 and so on up to totalfiles(o) pass.
  if (!k || *k < o.shardk || *k > totalfiles(o) || (*k - o.shardk) % o.shardn != 0)
    return ownfile::none;
  return described ? ownfile::meta : ownfile::sample;
}

}  // namespace

ownfile corpusfile(const options& o, std::string_view name) {
  // A temporary name: '.', the name, '.' and six letters or digits.
  constexpr std::size_t tail = 7;
  // For ".truth.csv.Ab12Cd", 17 characters long, the inner name is the 9 from index 1:
  // "truth.csv".
  if (name.size() > tail + 1 && name[0] == '.' && name[name.size() - tail] == '.') {
    for (std::size_t i = name.size() - tail + 1; i < name.size(); ++i) {
      const char c = name[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return ownfile::none;
    }
    return recordorsample(o, name.substr(1, name.size() - tail - 1)) == ownfile::none
               ? ownfile::none
               : ownfile::temporary;
  }
  return recordorsample(o, name);
}

}  // namespace vesk::corpus
