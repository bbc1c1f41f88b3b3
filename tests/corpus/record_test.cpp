// A corpus's record and folder: corpus.json reads back to the options it was
// written from, and is read through the command line's checks (whole numbers
// as whole numbers, messages and channel names the command line would take);
// the names of the files a corpus owns in its folder; the messages the mode
// can carry.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "../casename.h"
#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

using vesk::testing::PrintTo;
using json = nlohmann::ordered_json;

options listed() {
  options o;
  o.messages = {"CQ K1ABC FN42", "K1ABC W9XYZ -15"};
  o.minutes = 1;
  o.files = 3;
  o.signalslo = 1;
  o.signalshi = 3;
  o.level = levelmode::sweep;
  o.snrlo = -30;
  o.snrhi = -20;
  o.snrstep = 2.5;
  o.dtlo = 0;
  o.dthi = 3;
  o.driftlo = -1;
  o.drifthi = 1;
  o.channel = {"custom", 0.25, 1.5, 2};
  // 2^64 - 1 fits neither a signed 64-bit integer nor a double exactly, so a seed that passed
  // through either on its way would come back changed.
  o.seed = std::numeric_limits<std::uint64_t>::max();
  o.shardk = 2;
  o.shardn = 3;
  o.format = audio::format::raw44;
  o.noisefile = "/rec/band noise.flac";
  o.noisesamples = 24000;
  o.noisedigest = 0x00a3456789abcdefu;  // written with its leading zeros
  return o;
}

// The other side of listed(): no message is listed, the level is drawn at random and the channel
// is a preset, with no shard or noise file set here.
options random() {
  options o;
  o.randommessages = true;
  o.level = levelmode::random;
  o.snrlo = -28;
  o.snrhi = -10;
  // The whole preset is copied, not just its name: a record that names a preset but holds another
  // doppler, delay or number of paths is refused (PresetOtherValues below).
  o.channel = *channel::preset("moderate");
  return o;
}

// Writes the options, reads them back and writes them again. Both writings must get the same
// version and numbers (5 and 7), or the texts would differ for reasons that have nothing to do
// with the options.
TEST(Record, ReadsBackToTheOptionsAndTheSameBytes) {
  for (const options& o : {listed(), random()}) {
    const std::string text = corpusjson(o, "1.0", 5, 7);
    const options b = readcorpusjson(text, "corpus.json");
    EXPECT_EQ(b.messages, o.messages);
    EXPECT_EQ(b.randommessages, o.randommessages);
    EXPECT_EQ(b.level, o.level);
    EXPECT_EQ(b.snrstep, o.snrstep);
    EXPECT_EQ(b.channel.name, o.channel.name);
    EXPECT_EQ(b.channel.delay_ms, o.channel.delay_ms);
    EXPECT_EQ(b.seed, o.seed);
    EXPECT_EQ(b.shardk, o.shardk);
    EXPECT_EQ(b.format, o.format);
    EXPECT_EQ(b.noisedigest, o.noisedigest);
    // Covers the written keys that are not compared one by one above, such as dt, drift and the
    // noise file. An option that the record left out altogether would pass here, so a new option
    // needs a comparison of its own as well.
    EXPECT_EQ(corpusjson(b, "1.0", 5, 7), text);
  }
}

// One way to spoil a good record. spoil changes the record's "options" object in place, and says
// is a part of the expected complaint, which may stop before the complaint's end.
struct badcase {
  const char* name;
  std::function<void(json&)> spoil;
  const char* says;
};

class BadRecord : public ::testing::TestWithParam<badcase> {};

// Each is refused naming the file, the key and the value, as a command line
// with it would be.
TEST_P(BadRecord, IsRefusedNamingTheKeyAndValue) {
  const badcase& c = GetParam();
  // Starts from a record that reads without complaint, as the round trip above shows, so the one
  // spoiled key is the only reason to refuse it.
  json j = json::parse(corpusjson(listed(), "1.0", 0, 0));
  c.spoil(j["options"]);
  try {
    // Only badtruth is caught: an exception of another type, say one of the JSON library's own,
    // fails the test instead of counting as a refusal.
    readcorpusjson(j.dump(2), "d/corpus.json");
    FAIL() << "read without complaint";
  } catch (const badtruth& e) {
    // rfind from position 0 can match only at the very start, so the file's name must open the
    // message and not merely occur in it.
    EXPECT_EQ(std::string(e.what()).rfind("d/corpus.json: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
  }
}

// Some values would pass a careless reader. 4294967298 is 2^32 + 2 and becomes a valid 2 minutes
// if cut to 32 bits before the range check. 2^63 is one more than a signed 64-bit integer holds.
// "-0a3456789abcdef" is 16 characters long, so counting them is not enough. MessageNul gives its
// length of 4, as a string made from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRecord,
    ::testing::ValuesIn(std::vector<badcase>{
        {"FilesFraction", [](json& o) { o["files"] = 1.9; },
         "options.files 1.9: not a whole number"},
        {"FilesWholeAsReal", [](json& o) { o["files"] = 2.0; },
         "options.files 2.0: not a whole number"},
        {"FilesHuge", [](json& o) { o["files"] = 1e300; }, "options.files 1e+300: not a whole"},
        {"FilesZero", [](json& o) { o["files"] = 0; }, "options.files 0: must be 1 or more"},
        {"FilesAboveInt64", [](json& o) { o["files"] = std::uint64_t{1} << 63; },
         "options.files 9223372036854775808: too large"},
        {"SeedNegative", [](json& o) { o["seed"] = -1; },
         "options.seed -1: must be a whole number from 0 to 18446744073709551615"},
        {"SeedFraction", [](json& o) { o["seed"] = 1.5; }, "options.seed 1.5: must be a whole"},
        {"MinutesWrapsToTwo", [](json& o) { o["minutes"] = 4294967298; },
         "options.minutes 4294967298: must be 1 to 2147483647"},
        {"MinutesThree", [](json& o) { o["minutes"] = 3; },
         "options.minutes 3: must be 1, 2, 5, 10 or 30"},
        {"SignalsNegative", [](json& o) { o["signals"][0] = -1; },
         "options.signals -1: must be 0 or more"},
        {"SignalsThree",
         [](json& o) {
           // A braced list of plain numbers makes a JSON array, here one element longer than the
           // low and high ends the key takes.
           o["signals"] = {1, 1, 1};
         },
         "options.signals [1,1,1]: must be a list of 2 numbers"},
        {"ShardZero", [](json& o) { o["shard"][0] = 0; }, "options.shard 0: must be 1 or more"},
        {"PathsThree", [](json& o) { o["paths"] = 3; }, "options.paths 3: must be 1 to 2"},
        {"SnrText", [](json& o) { o["snr"] = "-20"; }, "options.snr \"-20\": not a number"},
        {"EvenText", [](json& o) { o["even"] = "yes"; }, "options.even \"yes\": must be true"},
        {"SweepStepZero", [](json& o) { o["snr_range"][2] = 0; },
         "options.snr_range [-30.0,-20.0,0]: a sweep A:B:STEP needs"},
        {"GapNegative", [](json& o) { o["min_gap"] = -1; }, "options.min_gap -1: must be 0"},
        {"MessageNewline", [](json& o) { o["messages"][1] = "CQ\nK1ABC"; },
         "options.messages[1] \"CQ\\nK1ABC\": holds a control character (code 10)"},
        {"MessageNul", [](json& o) { o["messages"][0] = std::string("CQ\0X", 4); },
         "options.messages[0] \"CQ\\u0000X\": holds a control character (code 0)"},
        {"MessageEmpty", [](json& o) { o["messages"][0] = ""; },
         "options.messages[0] \"\": an empty message"},
        {"MessageLong", [](json& o) { o["messages"][0] = std::string(100000, 'A'); },
         "AAAA ...: longer than 22 characters"},
        {"MessageNotAscii", [](json& o) { o["messages"][0] = "CQ \xc3\xa9K1ABC"; },
         "holds the byte 0xC3 (character 4), which is not ASCII"},
        {"MessageNumber", [](json& o) { o["messages"][0] = 5; },
         "options.messages[0] 5: must be a text"},
        {"RandomAndListed", [](json& o) { o["random_messages"] = true; },
         "options.random_messages true: but messages are listed too"},
        {"NoMessageListed", [](json& o) { o["messages"] = json::array(); },
         "options.random_messages false: but no message is listed"},
        {"ChannelName", [](json& o) { o["channel"] = "x,\"y\"\r\nz"; },
         "options.channel \"x,\\\"y\\\"\\r\\nz\": not awgn, good, moderate, poor, flutter or "
         "custom"},
        {"PresetOtherValues",
         [](json& o) {
           // Only the name and the doppler change: the delay of 1.5 and the 2 paths remain those
           // of listed()'s custom channel.
           o["channel"] = "moderate";
           o["doppler"] = 3;
         },
         "options.channel \"moderate\": its doppler, delay and paths are not the preset's"},
        {"DelayOnOnePath", [](json& o) { o["paths"] = 1; }, "options.delay 1.5: must be 0 with"},
        {"Missing", [](json& o) { o.erase("dt"); }, "options.dt is missing"},
        {"Unknown", [](json& o) { o["speed"] = 1; }, "options.speed: not an option of vesk make"},
        {"Level", [](json& o) { o["level"] = "steep"; },
         "options.level \"steep\": not fixed, sweep or random"},
        {"Format", [](json& o) { o["format"] = "mp3"; }, "options.format \"mp3\": not wav"},
        {"NoiseDigestMissing", [](json& o) { o.erase("noise_fnv1a64"); },
         "options.noise_fnv1a64 is missing"},
        {"NoiseDigestShort", [](json& o) { o["noise_fnv1a64"] = "a3456789abcdef"; },
         "options.noise_fnv1a64 \"a3456789abcdef\": must be 16 hexadecimal digits"},
        {"NoiseDigestUpperCase", [](json& o) { o["noise_fnv1a64"] = "00A3456789ABCDEF"; },
         "options.noise_fnv1a64 \"00A3456789ABCDEF\": must be 16 hexadecimal digits"},
        {"NoiseDigestSigned", [](json& o) { o["noise_fnv1a64"] = "-0a3456789abcdef"; },
         "must be 16 hexadecimal digits"},
        {"NoiseDigestNumber", [](json& o) { o["noise_fnv1a64"] = 12; },
         "options.noise_fnv1a64 12: must be a text in quotes"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

// These texts fail before any single option is looked at, so the complaint names the file and no
// key.
TEST(Record, WhatIsNotARecordIsNamed) {
  // The JSON library reports 1e400 as a number out of range, not as a syntax error, yet it must
  // come out as "not JSON" too. The byte 0xE9 followed by K is no valid UTF-8, so that text fails
  // in the parser and never reaches the check of messages. "{" ends too early, which is noticed at
  // byte 2, just past its only character.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "d/corpus.json: not JSON (at byte 2)"},
      {"{\"program\": \"vesk make\", \"options\": {\"files\": 1e400}}", "d/corpus.json: not JSON"},
      {"{\"program\": \"vesksim\", \"options\": {}}", "not a corpus.json of vesk make"},
      {"[1, 2]", "not a corpus.json of vesk make"},
      {"{\"program\": \"vesk make\", \"options\": {\"messages\": [\"CQ \xe9K1ABC\"]}}",
       "d/corpus.json: not JSON"},
  };
  for (const auto& [text, says] : cases)
    try {
      readcorpusjson(text, "d/corpus.json");
      // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the test at
      // the first one.
      ADD_FAILURE() << text << ": read without complaint";
    } catch (const badtruth& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
}

// A file name and what it is to the corpus: its record, a sample file, a temporary of one of
// these, or none of its own.
struct ownedcase {
  const char* name;
  const char* file;
  ownfile kind;
};

class Owned : public ::testing::TestWithParam<ownedcase> {};

// A corpus of 5 one-minute files, shard 2/2: it owns files 2 and 4 only.
TEST_P(Owned, IsTheCorpussOnlyWhenItWroteIt) {
  // File k starts k - 1 minutes after 000000_0000, so 000000_0001.wav is file 2. 000000_0005.wav
  // would be file 6, which the shard's turn would give to 2/2 as well: only the count of 5 files
  // rules it out.
  options o;
  o.minutes = 1;
  o.files = 5;
  o.shardk = 2;
  o.shardn = 2;
  EXPECT_EQ(corpusfile(o, GetParam().file), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, Owned,
                         ::testing::ValuesIn(std::vector<ownedcase>{
                             {"Truth", "truth.csv", ownfile::record},
                             {"Record", "corpus.json", ownfile::record},
                             {"File2", "000000_0001.wav", ownfile::sample},
                             {"File4", "000000_0003.wav", ownfile::sample},
                             {"OtherShard", "000000_0000.wav", ownfile::none},
                             {"PastTheEnd", "000000_0005.wav", ownfile::none},
                             {"NextDay", "000001_0001.wav", ownfile::none},
                             {"Recorder", "240601_1230.wav", ownfile::none},
                             {"Upper", "000000_0001.WAV", ownfile::none},
                             {"Notes", "notes.txt", ownfile::none},
                             {"TempOfFile", ".000000_0001.wav.a1B2c3", ownfile::temporary},
                             {"TempOfTruth", ".truth.csv.Zz09aa", ownfile::temporary},
                             {"TempOfOtherShard", ".000000_0000.wav.a1B2c3", ownfile::none},
                             {"TempShort", ".000000_0001.wav.a1B2c", ownfile::none},
                             {"TempSign", ".000000_0001.wav.a1B2c!", ownfile::none},
                             {"TempNoDot", ".000000_0001.wava1B2c3", ownfile::none},
                             {"HiddenTruth", ".truth.csv", ownfile::none},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// messagefault gives an empty text for a message that can be sent, otherwise the reason it can't.
TEST(Messages, TheModeCarriesPrintableAsciiOnly) {
  // Code 127 is ASCII but still a control character, and a message of spaces alone counts as
  // empty. Characters are counted from 1: in "CQ " and then 0xE9 the bad byte is the fourth.
  const std::pair<std::string, std::string> cases[] = {
      {"CQ K1ABC FN42", ""},
      {"~!@#$%^&*()_+{}|:<>?`", ""},
      {"", "an empty message"},
      {"   ", "an empty message"},
      {"CQ\tK1ABC", "holds a control character (code 9)"},
      {"CQ\x7f", "holds a control character (code 127)"},
      {"CQ \xe9K1ABC FN42",
       "holds the byte 0xE9 (character 4), which is not ASCII: the mode sends only ASCII"},
      {"\xff", "holds the byte 0xFF (character 1)"},
  };
  for (const auto& [m, says] : cases) {
    const std::string why = messagefault(m);
    // Compares only as much as the case gives, so an empty expectation would match any reason at
    // all; the next check closes that gap.
    EXPECT_EQ(why.substr(0, says.size()), says) << m;
    EXPECT_EQ(why.empty(), says.empty()) << m;
  }
  std::string why;
  EXPECT_TRUE(readmessages("CQ K1ABC\nCQ \xc3\xa9\n", why).empty());
  EXPECT_EQ(why,
            "line 2 holds the byte 0xC3 (character 4), which is not ASCII: the mode sends "
            "only ASCII letters, digits and signs");
}

}  // namespace
}  // namespace vesk::corpus
